// Writing and removing the user's settings under HKEY_CURRENT_USER, and taking away the keys that
// removals leave empty.
#pragma once

#include <windows.h>

#include <string>

namespace orvpick
{

// "HKEY_CURRENT_USER\Software\orv\FilePicker", as messages name it.
extern const std::wstring kSettingsPath;

bool SetValue(const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD bytes);
bool SetDword(const wchar_t* subkey, const wchar_t* name, DWORD value);
bool SetText(const wchar_t* subkey, const wchar_t* name, const std::wstring& text);

// True when the value is gone, whether or not it was there; existed says which.
bool DeleteValue(const wchar_t* subkey, const wchar_t* name, bool* existed = nullptr);

// Deletes "Programs" and "Folders", then the settings key, then "Software\orv", each only when it holds
// no value and no subkey; so a command that removed the last setting leaves no empty key behind.
void PruneEmptySettings();

} // namespace orvpick
