// The host executable's own file name: what the file manager is told and what keys per-program state.
#pragma once

#include "base/module_path.h"

#include <windows.h>

#include <string>

namespace orv
{

// The file name of the host's executable, as the file system spells it.
std::wstring HostProgramName();

// The same name in lower case: the key of what is kept per program.
std::wstring HostProgramKey();

} // namespace orv
