// How report keeps the user's profile folder out of the file it writes.
#pragma once

#include <string>
#include <vector>

namespace orvpick
{

// The forms that name the user's profile folder: USERPROFILE and the known folder, each long and short
// (8.3), and under Wine C:\users\<name>; upper case, longest first.
std::vector<std::wstring> ProfileForms();

// The text with each whole occurrence of a form, in any letter case, written as %USERPROFILE%.
std::wstring HideProfile(const std::wstring& text, const std::vector<std::wstring>& forms);

} // namespace orvpick
