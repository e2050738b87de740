// Reading the user's settings; every failure reads as absent.
#pragma once

#include <string>

namespace orv
{

inline constexpr wchar_t kFoldersKey[] = L"Software\\orv\\FilePicker\\Folders";

// The REG_SZ value under HKEY_CURRENT_USER, or an empty text on any failure (missing, another type,
// longer than 4096 bytes).
std::wstring ReadUserRegistryText(const wchar_t* subkey, const wchar_t* name);

} // namespace orv
