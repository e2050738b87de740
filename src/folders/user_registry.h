// Reading the user's settings; every failure reads as absent.
#pragma once

#include <cstddef>
#include <string>

namespace orv
{

inline constexpr wchar_t kFoldersKey[] = L"Software\\orv\\FilePicker\\Folders";

// The largest REG_SZ value, terminator included, that ReadUserRegistryText reads back.
inline constexpr size_t kUserRegistryTextBytes = 4096;

// The REG_SZ value under HKEY_CURRENT_USER, or an empty text on any failure (missing, another type,
// longer than 4096 bytes).
std::wstring ReadUserRegistryText(const wchar_t* subkey, const wchar_t* name);

} // namespace orv
