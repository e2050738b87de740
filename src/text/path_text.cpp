#include "text/path_text.h"

namespace orv
{

namespace
{

bool IsSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

} // namespace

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

bool IsAbsolutePath(std::wstring_view path)
{
    if (path.size() >= 3 && path[1] == L':' && IsSlash(path[2]))
    {
        wchar_t drive = path[0];
        return (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
    }
    return path.size() >= 3 && IsSlash(path[0]) && IsSlash(path[1]) && !IsSlash(path[2]);
}

} // namespace orv
