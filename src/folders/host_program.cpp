/*
 * Takes the host's file name from its module path and lower-cases it, so that differently cased
 * spellings share one key.
 */
#include "folders/host_program.h"

#include "base/module_path.h"
#include "text/path_text.h"

namespace orv
{

std::wstring HostProgramName()
{
    return FileNameOf(ModulePath(nullptr));
}

std::wstring HostProgramKey()
{
    std::wstring name = HostProgramName();
    if (!name.empty())
        CharLowerBuffW(name.data(), DWORD(name.size()));
    return name;
}

} // namespace orv
