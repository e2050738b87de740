#include "base/module_path.h"

#include <algorithm>

namespace orv
{

namespace
{

// No path of the platform is longer, prefix included.
constexpr DWORD kLongestPathUnits = 32768;

} // namespace

std::wstring ModulePath(HMODULE module, ModulePathReader read)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        // A count that fills the buffer may be a cut path: some versions neither terminate it nor
        // report ERROR_INSUFFICIENT_BUFFER, so only a shorter count is the whole path.
        DWORD units = read(module, path.data(), DWORD(path.size()));
        if (units == 0)
            return {};
        if (units < path.size())
        {
            path.resize(units);
            return path;
        }
        if (path.size() >= kLongestPathUnits)
            return {};
        path.resize(std::min<size_t>(path.size() * 2, kLongestPathUnits));
    }
}

} // namespace orv
