#include "base/user_registry.h"

#include <cwchar>

namespace orv
{

bool ReadUserRegistryText(const wchar_t* subkey, const wchar_t* name, wchar_t* buffer, DWORD units) noexcept
{
    if (units == 0)
        return false;
    DWORD bytes = units * sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, subkey, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) !=
        ERROR_SUCCESS)
        return false;
    // Wine can report success for a value stored without a terminator that fills the buffer exactly,
    // so only the byte count it returns is trusted, and the terminator is ours.
    const DWORD got = bytes / sizeof(wchar_t) < units ? bytes / sizeof(wchar_t) : units;
    const size_t length = wcsnlen(buffer, got);
    if (length == units)
        return false;
    buffer[length] = L'\0';
    return true;
}

std::wstring ReadUserRegistryText(const wchar_t* subkey, const wchar_t* name)
{
    wchar_t text[kUserRegistryTextBytes / sizeof(wchar_t)];
    if (!ReadUserRegistryText(subkey, name, text, DWORD(kUserRegistryTextBytes / sizeof(wchar_t))))
        return {};
    return text;
}

} // namespace orv
