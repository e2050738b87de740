// Folders as the picker lists them: entries filtered by the selected type's patterns, drives for the
// computer folder, and the path texts it reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace reference
{

struct Entry
{
    std::wstring name;
    std::wstring path;
    bool folder = false;
};

struct ListingFilter
{
    // Patterns such as *.txt; empty lists every file.
    std::vector<std::wstring> patterns;
    bool foldersOnly = false;
    bool showHidden = false;
};

// Folders first, then files, each by name. The computer folder lists the drives.
std::vector<Entry> ListFolder(const std::wstring& folder, const ListingFilter& filter);

// A type's spec cut at ';' with blanks trimmed.
std::vector<std::wstring> SplitPatterns(std::wstring_view spec);
// '*' and '?' wildcards, letter case ignored; "*.*" also matches names without a dot.
bool MatchesPattern(std::wstring_view name, std::wstring_view pattern);
// ".txt" for a spec starting with *.txt; empty when its first pattern leaves the extension open.
std::wstring ConcreteExtension(std::wstring_view spec);

// The folder above, the computer folder above a drive root, or empty at the top.
std::wstring ParentFolder(const std::wstring& folder);
// folder\name, with one backslash between them.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// X:\... or \\server\...
bool IsAbsolute(std::wstring_view path);
// The path with "." and ".." resolved and forward slashes made backslashes.
std::wstring FullPath(const std::wstring& path);
// Equal as Windows compares paths: letter case ignored.
bool SamePath(const std::wstring& a, const std::wstring& b);
// The text after the last dot of the last component, dot included; empty when there is none.
std::wstring ExtensionOf(std::wstring_view name);

bool IsFolder(const std::wstring& path);
bool Exists(const std::wstring& path);

} // namespace reference
