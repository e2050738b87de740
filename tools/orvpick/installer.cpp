/*
 * Decides from Windows Installer's product list and from the per-user class registrations whether
 * an installation stands behind what is registered. InstallerRegistered tries the product lookup
 * first and only then compares the registered paths, in both views, with the folder that
 * InstallerFolder asks the shell for. Nothing is kept between calls or written.
 */
#include "installer.h"
#include "registration.h"

#include "base/raii.h"
#include "orvpicker_version.h"

#include <windows.h>
#include <msi.h>
#include <shlobj.h>

namespace orvpick
{

bool ProductInstalled()
{
    // A product code is a braced GUID of 38 characters; the last place holds the null.
    wchar_t product[39];
    return MsiEnumRelatedProductsW(ORVPICKER_UPGRADE_CODE, 0, 0, product) == ERROR_SUCCESS;
}

std::wstring InstalledVersion()
{
    wchar_t product[39];
    if (MsiEnumRelatedProductsW(ORVPICKER_UPGRADE_CODE, 0, 0, product) != ERROR_SUCCESS)
        return {};
    wchar_t version[64];
    DWORD size = ARRAYSIZE(version);
    if (MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &size) != ERROR_SUCCESS)
        return L"(its version could not be read)";
    // On success size counts the characters without the null.
    return std::wstring(version, size);
}

std::wstring InstallerFolder()
{
    orv::UniqueTaskMem<wchar_t> local;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, local.put())))
        return {};
    return std::wstring(local.get()) + L"\\Programs\\orvpicker";
}

bool InInstallerFolder(const std::wstring& path)
{
    std::wstring folder = InstallerFolder();
    // Requiring a separator right after the folder's name keeps out a sibling such as
    // "...\orvpicker2\x.dll".
    if (folder.empty() || path.size() <= folder.size() ||
        (path[folder.size()] != L'\\' && path[folder.size()] != L'/'))
        return false;
    return CompareStringOrdinal(path.c_str(), int(folder.size()), folder.c_str(), int(folder.size()), TRUE) ==
           CSTR_EQUAL;
}

bool InstallerRegistered()
{
    if (ProductInstalled())
        return true;
    for (View view : {View::Bits64, View::Bits32})
    {
        for (const DialogClass& dialogClass : kDialogClasses)
        {
            Registration user = ReadRegistration(view, Scope::User, *dialogClass.clsid);
            if (user.present && InInstallerFolder(user.path))
                return true;
        }
    }
    return false;
}

} // namespace orvpick
