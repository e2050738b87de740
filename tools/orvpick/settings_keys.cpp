#include "settings_keys.h"

#include "base/user_registry.h"
#include "folders/show_choice.h"
#include "base/raii.h"

namespace orvpick
{

const std::wstring kSettingsPath = std::wstring(L"HKEY_CURRENT_USER\\") + orv::kSettingsKey;

namespace
{

// Innermost first, so that a key emptied by the removal of its last subkey goes too.
constexpr const wchar_t* kPruned[] = {orv::kProgramsKey, orv::kFoldersKey, orv::kSettingsKey,
                                      L"Software\\orv"};

void DeleteIfEmpty(const wchar_t* subkey)
{
    DWORD subkeys = 0;
    DWORD values = 0;
    {
        orv::UniqueKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS ||
            RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return;
    }
    // Both counts matter: RegDeleteKeyW refuses a key with subkeys, but would delete one that
    // still has values.
    if (subkeys == 0 && values == 0)
        RegDeleteKeyW(HKEY_CURRENT_USER, subkey);
}

} // namespace

bool SetValue(const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    orv::UniqueKey key;
    return RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                           nullptr, key.put(), nullptr) == ERROR_SUCCESS &&
           RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
}

bool SetDword(const wchar_t* subkey, const wchar_t* name, DWORD value)
{
    return SetValue(subkey, name, REG_DWORD, &value, sizeof value);
}

bool SetText(const wchar_t* subkey, const wchar_t* name, const std::wstring& text)
{
    return SetValue(subkey, name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
}

// True means the value is gone, whether or not it was there; `existed`, if given, tells which.
bool DeleteValue(const wchar_t* subkey, const wchar_t* name, bool* existed)
{
    LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, subkey, name);
    if (existed)
        *existed = status == ERROR_SUCCESS;
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

void PruneEmptySettings()
{
    // After the last rule goes, Programs is deleted, then the settings key if it holds nothing
    // else, then its parent.
    for (const wchar_t* subkey : kPruned)
        DeleteIfEmpty(subkey);
}

} // namespace orvpick
