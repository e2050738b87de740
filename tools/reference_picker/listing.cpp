// Directory listing and path texts, through the platform's own file functions.
#include "listing.h"

#include "dialog_state.h"

#include "base/raii.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace reference
{
namespace
{

bool IsSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

wchar_t Fold(wchar_t c)
{
    return wchar_t(std::towupper(c));
}

bool Match(std::wstring_view name, std::wstring_view pattern)
{
    // Iterative wildcard match with one backtracking point per '*'.
    size_t n = 0, p = 0, starP = std::wstring_view::npos, starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == L'?' || Fold(pattern[p]) == Fold(name[n])))
        {
            ++n;
            ++p;
        }
        else if (p < pattern.size() && pattern[p] == L'*')
        {
            starP = p++;
            starN = n;
        }
        else if (starP != std::wstring_view::npos)
        {
            // The last star takes one more character and matching resumes after it. For a.tar.gz
            // against *.gz, the dot at 1 matches but t is not g, so the star grows until the dot
            // at 5.
            p = starP + 1;
            n = ++starN;
        }
        else
            return false;
    }
    // Stars left over match empty text, so a* matches a; other leftover pattern text fails.
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

bool ByName(const Entry& a, const Entry& b)
{
    if (a.folder != b.folder)
        return a.folder;
    // Names that differ only in case compare false both ways, as std::sort requires of equal
    // items. The order is by character, so file10 comes before file2.
    return CompareStringOrdinal(a.name.c_str(), int(a.name.size()), b.name.c_str(), int(b.name.size()),
                                TRUE) == CSTR_LESS_THAN;
}

std::vector<Entry> Drives()
{
    std::vector<Entry> drives;
    wchar_t buffer[512];
    DWORD length = GetLogicalDriveStringsW(DWORD(std::size(buffer)), buffer);
    // The buffer holds terminated strings, ended by an empty one. A length of 0 is a failure and
    // one beyond the buffer means it was not filled; both list no drives.
    for (const wchar_t* drive = buffer; length && length < std::size(buffer) && *drive;
         drive += wcslen(drive) + 1)
        drives.push_back({drive, drive, true});
    return drives;
}

} // namespace

std::vector<Entry> ListFolder(const std::wstring& folder, const ListingFilter& filter)
{
    if (folder == kThisPc)
        return Drives();
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found;
    orv::UniqueFind search(FindFirstFileW(JoinPath(folder, L"*").c_str(), &found));
    // A folder that cannot be searched looks the same to the caller as an empty one.
    if (!search)
        return entries;
    do
    {
        std::wstring name = found.cFileName;
        bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool hidden = (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        if (name == L"." || name == L".." || (hidden && !filter.showHidden) ||
            (!isFolder && filter.foldersOnly))
            continue;
        // Folders skip the patterns, so the user can still walk through them under a *.txt filter.
        bool shown = isFolder || filter.patterns.empty();
        for (size_t i = 0; !shown && i < filter.patterns.size(); ++i)
            shown = MatchesPattern(name, filter.patterns[i]);
        if (shown)
            entries.push_back({name, JoinPath(folder, name), isFolder});
    } while (FindNextFileW(search.get(), &found));
    search.reset();
    std::sort(entries.begin(), entries.end(), ByName);
    return entries;
}

std::vector<std::wstring> SplitPatterns(std::wstring_view spec)
{
    std::vector<std::wstring> patterns;
    while (!spec.empty())
    {
        size_t cut = spec.find(L';');
        std::wstring_view piece = spec.substr(0, cut);
        // Without a further ';' the rest becomes empty, which ends the loop. "*.jpg; ;*.png" gives
        // two patterns, the blank piece being dropped.
        spec = cut == std::wstring_view::npos ? std::wstring_view() : spec.substr(cut + 1);
        while (!piece.empty() && piece.front() == L' ')
            piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == L' ')
            piece.remove_suffix(1);
        if (!piece.empty())
            patterns.emplace_back(piece);
    }
    return patterns;
}

bool MatchesPattern(std::wstring_view name, std::wstring_view pattern)
{
    if (pattern == L"*.*")
        return true;
    return Match(name, pattern);
}

std::wstring ConcreteExtension(std::wstring_view spec)
{
    std::vector<std::wstring> patterns = SplitPatterns(spec);
    // Three characters guarantee something after "*.". Only the first pattern counts:
    // "*.jpg;*.png" gives .jpg, while "*.*" is turned away below.
    if (patterns.empty() || patterns[0].size() < 3 || patterns[0].compare(0, 2, L"*.") != 0)
        return {};
    std::wstring extension = patterns[0].substr(1);
    if (extension.find_first_of(L"*?") != std::wstring::npos)
        return {};
    return extension;
}

std::wstring ParentFolder(const std::wstring& folder)
{
    if (folder == kThisPc || folder.empty())
        return {};
    std::wstring path = folder;
    while (path.size() > 3 && IsSlash(path.back()))
        path.pop_back();
    if (path.size() <= 3 && path.size() >= 2 && path[1] == L':')
        return kThisPc;
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos)
        return kThisPc;
    // \\server\share has no parent the picker can list.
    if (path.compare(0, 2, L"\\\\") == 0 && std::count_if(path.begin() + 2, path.end(), IsSlash) < 2)
        return {};
    if (cut == 2 && path[1] == L':')
        return path.substr(0, 3);
    return path.substr(0, cut);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || IsSlash(folder.back()))
        return folder + name;
    return folder + L"\\" + name;
}

bool IsAbsolute(std::wstring_view path)
{
    // C:name and \name do not pass, as both depend on the current drive or directory.
    if (path.size() >= 3 && path[1] == L':' && IsSlash(path[2]))
        return std::iswalpha(path[0]) != 0;
    return path.size() >= 3 && IsSlash(path[0]) && IsSlash(path[1]) && !IsSlash(path[2]);
}

std::wstring FullPath(const std::wstring& path)
{
    // The size asked for here counts the terminating null, but a successful second call returns
    // the length without it, hence the strict comparison below. On failure the path comes back
    // unchanged.
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    full.resize(length < needed ? length : 0);
    return full.empty() ? path : full;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ExtensionOf(std::wstring_view name)
{
    size_t start = name.find_last_of(L"\\/");
    start = start == std::wstring_view::npos ? 0 : start + 1;
    // The dot may belong to a folder: in C:\v1.2\readme it is at 5, before the name's start at 8,
    // so there is no extension.
    size_t dot = name.find_last_of(L'.');
    // A leading dot names the file, and a trailing one adds nothing.
    if (dot == std::wstring_view::npos || dot <= start || dot + 1 == name.size())
        return {};
    return std::wstring(name.substr(dot));
}

bool IsFolder(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    // The invalid value has every bit set, so without the first test a missing path would pass as
    // a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path)
{
    // Folders count too, which is why NeedsOverwriteQuestion also asks IsFolder.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace reference
