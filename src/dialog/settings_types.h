// Records of the file-type list and of the added places.
#pragma once

#include "base/raii.h"

#include <shobjidl.h>

#include <string>

namespace orv
{

struct FileType
{
    std::wstring name;
    std::wstring spec;
};

struct Place
{
    ComPtr<IShellItem> item;
    FDAP fdap = FDAP_BOTTOM;
};

} // namespace orv
