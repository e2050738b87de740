/*
 * Splits a path at its last slash or backslash, by text alone.
 */
#include "text/path_text.h"

namespace orv
{

std::wstring DirectoryOf(std::wstring_view path)
{
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos)
        return {};
    // Cut to `C:`, the text would mean the drive's current folder, so three characters stay.
    if (slash == 2 && path[1] == L':')
        return std::wstring(path.substr(0, 3));
    return std::wstring(path.substr(0, slash));
}

std::wstring FileNameOf(std::wstring_view path)
{
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos)
        return std::wstring(path);
    return std::wstring(path.substr(slash + 1));
}

} // namespace orv
