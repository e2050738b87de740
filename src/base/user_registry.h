// Reading the user's settings; every failure reads as absent.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace orv
{

// The user's settings ("Disabled", "Exe", "Log") and the remembered folders, under HKEY_CURRENT_USER.
inline constexpr wchar_t kSettingsKey[] = L"Software\\orv\\FilePicker";
inline constexpr wchar_t kFoldersKey[] = L"Software\\orv\\FilePicker\\Folders";

// The largest REG_SZ value, terminator included, that ReadUserRegistryText reads back.
inline constexpr size_t kUserRegistryTextBytes = 4096;

// The REG_SZ value under HKEY_CURRENT_USER into buffer (units UTF-16 units, terminator included),
// always terminated on success. False on any failure: missing, another type, or a text that does not
// fit with its terminator, even when stored without one.
[[nodiscard]] bool ReadUserRegistryText(const wchar_t* subkey, const wchar_t* name, wchar_t* buffer,
                                        DWORD units) noexcept;

// The same into a buffer of kUserRegistryTextBytes, or an empty text on any failure.
std::wstring ReadUserRegistryText(const wchar_t* subkey, const wchar_t* name);

} // namespace orv
