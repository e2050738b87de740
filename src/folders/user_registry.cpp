/*
 * Reads one per-user text into a fixed stack buffer; RegGetValueW turns away other types and
 * guarantees the terminator the return relies on.
 */
#include "folders/user_registry.h"

#include <windows.h>

namespace orv
{

std::wstring ReadUserRegistryText(const wchar_t* subkey, const wchar_t* name)
{
    wchar_t text[4096 / sizeof(wchar_t)];
    DWORD bytes = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, subkey, name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return {};
    return text;
}

} // namespace orv
