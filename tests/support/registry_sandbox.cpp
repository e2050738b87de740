#include "support/registry_sandbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvtest
{

RegistrySandbox::RegistrySandbox()
{
    static LONG counter = 0;
    path_ = L"Software\\orvpicker-tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(InterlockedIncrement(&counter));
    // Process ids are reused, so an earlier run that ended without its destructor may have left a
    // key of this name with values in it.
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     &root_, nullptr);
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, root_), ERROR_SUCCESS);
}

RegistrySandbox::~RegistrySandbox()
{
    // Must come before the delete: while the mapping stands, path_ would be looked up inside the
    // sandbox and the real key would stay behind.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (root_)
        RegCloseKey(root_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

void RegistrySandbox::SetText(const wchar_t* subkey, const wchar_t* name, const std::wstring& value)
{
    LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, subkey, name, REG_SZ, value.c_str(),
                                     DWORD((value.size() + 1) * sizeof(wchar_t)));
    ASSERT_EQ(status, ERROR_SUCCESS);
}

void RegistrySandbox::SetUnterminatedText(const wchar_t* subkey, const wchar_t* name,
                                          const std::wstring& value)
{
    // Wine stores the terminator anyway when one follows the counted bytes in memory.
    std::vector<wchar_t> units(value.begin(), value.end());
    // For "ab" the buffer holds ab# and 4 bytes are counted, so the unit after them is not a zero.
    units.push_back(L'#');
    LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, subkey, name, REG_SZ, units.data(),
                                     DWORD(value.size() * sizeof(wchar_t)));
    ASSERT_EQ(status, ERROR_SUCCESS);
}

void RegistrySandbox::SetDword(const wchar_t* subkey, const wchar_t* name, DWORD value)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, subkey, name, REG_DWORD, &value, sizeof value),
              ERROR_SUCCESS);
}

} // namespace orvtest
