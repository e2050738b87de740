// The advised IFileDialogEvents sinks, in the order of their Advise calls.
#pragma once

#include "server/raii.h"

#include <shobjidl.h>

#include <vector>

namespace orv
{

struct SinkEntry
{
    DWORD cookie = 0;
    ComPtr<IFileDialogEvents> sink;
};

using EventSinkTable = std::vector<SinkEntry>;

} // namespace orv
