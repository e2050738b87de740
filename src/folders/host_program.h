// The host executable's own file name: what the file manager is told and what keys per-program state.
#pragma once

#include <windows.h>

#include <string>

namespace orv
{

// The file name of the host's executable, as the file system spells it.
std::wstring HostProgramName();

// The same name in lower case: the key of what is kept per program.
std::wstring HostProgramKey();

// The module's whole path, however long, read with `read` (GetModuleFileNameW, or a test's own);
// empty when it cannot be read.
using ModulePathReader = DWORD(WINAPI*)(HMODULE module, LPWSTR buffer, DWORD units);
std::wstring ModulePath(HMODULE module, ModulePathReader read = GetModuleFileNameW);

} // namespace orv
