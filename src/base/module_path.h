// A module's whole path, read however long it is: the host's own name keys its state and its log lines.
#pragma once

#include <windows.h>

#include <string>

namespace orv
{

// The module's whole path, however long, read with `read` (GetModuleFileNameW, or a test's own);
// empty when it cannot be read.
using ModulePathReader = DWORD(WINAPI*)(HMODULE module, LPWSTR buffer, DWORD units);
std::wstring ModulePath(HMODULE module, ModulePathReader read = GetModuleFileNameW);

} // namespace orv
