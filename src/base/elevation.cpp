/*
 * Queries the process's own token; a failed query counts as elevated, so ConfiguredLogTarget then
 * names no target and logging stays off.
 */
#include "base/elevation.h"

#include "base/raii.h"

namespace orv
{

bool IsElevatedProcess() noexcept
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return true;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size))
        return true;
    return elevation.TokenIsElevated != 0;
}

} // namespace orv
