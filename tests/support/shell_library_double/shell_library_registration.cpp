// Registering the library double in the test prefix, from the test program that loaded it.
#include "support/shell_library_double/shell_library_double.h"

#include <vector>

namespace orvtest
{

namespace
{

std::wstring DoublePath()
{
    // Finds the DLL only if this process has already loaded it, and takes no reference on it. The
    // empty path given otherwise makes the constructor leave registered_ false.
    HMODULE module = GetModuleHandleW(L"shell_library_double.dll");
    if (!module)
        return {};
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
    // n leaves out the terminator, and is 0 on failure, which gives an empty path too.
    return std::wstring(buffer.data(), n);
}

bool SetText(HKEY key, const wchar_t* name, const std::wstring& value)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

} // namespace

ShellLibraryRegistration::ShellLibraryRegistration()
{
    wchar_t clsid[64];
    StringFromGUID2(CLSID_ShellLibrary, clsid, 64);
    key_ = std::wstring(L"Software\\Classes\\CLSID\\") + clsid;
    std::wstring path = DoublePath();
    HKEY server = nullptr;
    if (path.empty() || RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key_ + L"\\InprocServer32").c_str(), 0, nullptr,
                                        0, KEY_SET_VALUE, nullptr, &server, nullptr) != ERROR_SUCCESS)
        return;
    registered_ = SetText(server, nullptr, path) && SetText(server, L"ThreadingModel", L"Apartment");
    RegCloseKey(server);
}

ShellLibraryRegistration::~ShellLibraryRegistration()
{
    // Makes the double release the test's items, so it holds none of them past the registration.
    ShellLibraryDoubleAccept(nullptr, nullptr);
    // Deletes the whole class key, with InprocServer32 below it.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
}

} // namespace orvtest
