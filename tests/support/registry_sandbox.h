// Redirects this process's HKEY_CURRENT_USER onto a private, empty key for the life of the object,
// so tests that touch the library's settings never see each other's or the user's values.
#pragma once

#include <windows.h>

#include <string>

namespace orvtest
{

class RegistrySandbox
{
  public:
    RegistrySandbox();
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    // Writes a REG_SZ (terminator included) or REG_DWORD under HKCU\subkey, creating the key.
    static void SetText(const wchar_t* subkey, const wchar_t* name, const std::wstring& value);
    // A REG_SZ stored without its terminator, as any program of the user may write one.
    static void SetUnterminatedText(const wchar_t* subkey, const wchar_t* name, const std::wstring& value);
    static void SetDword(const wchar_t* subkey, const wchar_t* name, DWORD value);

  private:
    std::wstring path_;
    HKEY root_ = nullptr;
};

inline constexpr wchar_t kSettingsKey[] = L"Software\\orv\\FilePicker";

} // namespace orvtest
