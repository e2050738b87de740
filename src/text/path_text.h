// Path text helpers shared by the subsystems.
#pragma once

#include <string>
#include <string_view>

namespace orv
{

// The text before the last slash or backslash; a drive root keeps its slash (C:\a.txt gives C:\).
// Empty when there is no slash.
std::wstring DirectoryOf(std::wstring_view path);

// The text after the last slash or backslash, or the whole text when there is none.
std::wstring FileNameOf(std::wstring_view path);

// A drive path (X:\ or X:/) or a UNC path; anything else would resolve against the current folder.
bool IsAbsolutePath(std::wstring_view path);

} // namespace orv
