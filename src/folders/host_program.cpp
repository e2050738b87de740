#include "folders/host_program.h"

#include "picker/path_text.h"

#include <windows.h>

namespace orv
{

std::wstring HostProgramName()
{
    wchar_t path[MAX_PATH];
    DWORD units = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return FileNameOf(std::wstring_view(path, units));
}

std::wstring HostProgramKey()
{
    std::wstring name = HostProgramName();
    if (!name.empty())
        CharLowerBuffW(name.data(), DWORD(name.size()));
    return name;
}

} // namespace orv
