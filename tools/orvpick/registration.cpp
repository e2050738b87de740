/*
 * Reads, writes and removes the COM registrations of the two dialog classes, one registry view and
 * scope at a time. ClassesKey and ViewFlag belong together: the key's text and the WOW64 flag
 * jointly pick the view, so a change to one needs a look at the other. ReadRegistration turns a
 * registered path into the file that a program of the view would load and has that file checked;
 * ScopeInUse builds on it to pick the scope. Writing and removing touch only HKEY_CURRENT_USER.
 */
#include "registration.h"

#include "text/path_text.h"
#include "text/utf.h"
#include "shell/wow64_paths.h"
#include "server/class_ids.h"
#include "base/log.h"
#include "base/raii.h"

#include <vector>

namespace orvpick
{

// Open comes first: the reset command reads entry 0 to tell which path a view has registered.
const DialogClass kDialogClasses[2] = {{L"Open", &orv::kClsidFileOpenDialog},
                                       {L"Save", &orv::kClsidFileSaveDialog}};

namespace
{

// HKCU's 32-bit classes are named outright: that is where Windows keeps them, and Wine does not
// redirect per-user classes.
HKEY Root(Scope scope)
{
    return scope == Scope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::wstring ClassesKey(View view, Scope scope)
{
    return view == View::Bits32 && scope == Scope::User ? L"Software\\Classes\\WOW6432Node\\CLSID"
                                                        : L"Software\\Classes\\CLSID";
}

// Only the machine's 32-bit classes are reached through the 32-bit flag. The user's have
// WOW6432Node in their path already, so they go with the 64-bit flag, which takes the path as
// written.
REGSAM ViewFlag(View view, Scope scope)
{
    return view == View::Bits32 && scope == Scope::Machine ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

std::wstring ClsidText(const CLSID& clsid)
{
    return orv::ToUtf16(orv::GuidToText(clsid));
}

// A 32-bit program's System32 is this program's SysWOW64.
std::wstring WindowsFolder()
{
    wchar_t folder[MAX_PATH];
    UINT units = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    // On success the count leaves out the terminator. A buffer too small yields the size needed
    // instead, so a result of MAX_PATH or more means no text was stored.
    return units == 0 || units >= MAX_PATH ? std::wstring() : std::wstring(folder, units);
}

} // namespace

std::wstring FileInView(View view, const std::wstring& path)
{
    return view == View::Bits32 ? orv::Wow64PickerView(path, WindowsFolder()) : path;
}

bool Registration::Ours() const
{
    // The file name alone decides, whatever its case or folder: D:\tools\ORVPICKER.DLL counts as
    // ours.
    std::wstring name = orv::FileNameOf(path);
    return _wcsicmp(name.c_str(), L"orvpicker.dll") == 0 || _wcsicmp(name.c_str(), L"orvpicker32.dll") == 0;
}

Registration ReadRegistration(View view, Scope scope, const CLSID& clsid)
{
    Registration registration;
    std::wstring subkey = ClassesKey(view, scope) + L"\\" + ClsidText(clsid) + L"\\InprocServer32";
    orv::UniqueKey key;
    if (RegOpenKeyExW(Root(scope), subkey.c_str(), 0, KEY_QUERY_VALUE | ViewFlag(view, scope), key.put()) !=
        ERROR_SUCCESS)
        return registration;
    // REG_EXPAND_SZ is read expanded.
    std::vector<wchar_t> text(32768);
    // Goes in as the buffer's size, 65536 bytes, and comes back as the bytes read. A longer text
    // fails the call and so reads as not present.
    DWORD bytes = DWORD(text.size() * sizeof(wchar_t));
    if (RegGetValueW(key.get(), nullptr, nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS)
        return registration;
    // Only the bytes read count: Wine may return a value that fills the buffer with no terminator.
    registration.present = true;
    // A path of 8 characters with its terminator comes back as 18 bytes, so at most 9 units are
    // searched and 8 are kept.
    registration.path.assign(text.data(), wcsnlen(text.data(), bytes / sizeof(wchar_t)));
    registration.file = FileInView(view, registration.path);
    registration.library = CheckLibrary(registration.file, ViewBits(view));
    return registration;
}

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Judges one class at a time. Machine is also the answer when neither scope has a registration, so
// a caller still has to look at `present` there.
Scope ScopeInUse(View view, const CLSID& clsid, bool elevated)
{
    if (UnderWine() || elevated)
        return Scope::Machine;
    return ReadRegistration(view, Scope::User, clsid).present ? Scope::User : Scope::Machine;
}

bool WriteUserRegistration(View view, const std::wstring& dll)
{
    static const wchar_t kApartment[] = L"Apartment";
    for (const DialogClass& dialogClass : kDialogClasses)
    {
        std::wstring subkey =
            ClassesKey(view, Scope::User) + L"\\" + ClsidText(*dialogClass.clsid) + L"\\InprocServer32";
        orv::UniqueKey key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
            return false;
        // The size of REG_SZ data is in bytes and takes in the terminator: 8 characters make (8 +
        // 1) * 2 = 18.
        if (RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                           DWORD((dll.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS ||
            RegSetValueExW(key.get(), L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(kApartment),
                           sizeof kApartment) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

// `failed` is set but never cleared here, so the caller starts it as false. An absent key or class
// is no failure, it just adds nothing to the count, which runs from 0 to 2.
int RemoveUserRegistration(View view, bool& failed)
{
    int removed = 0;
    orv::UniqueKey classes;
    LSTATUS opened = RegOpenKeyExW(
        HKEY_CURRENT_USER, ClassesKey(view, Scope::User).c_str(), 0,
        DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, classes.put());
    if (opened == ERROR_FILE_NOT_FOUND)
        return 0;
    if (opened != ERROR_SUCCESS)
    {
        failed = true;
        return 0;
    }
    for (const DialogClass& dialogClass : kDialogClasses)
    {
        // The deletion is relative to the opened key, which already stands for the view. A class
        // that fails does not keep the next one from being tried.
        LSTATUS status = RegDeleteTreeW(classes.get(), ClsidText(*dialogClass.clsid).c_str());
        if (status == ERROR_SUCCESS)
            ++removed;
        else if (status != ERROR_FILE_NOT_FOUND)
            failed = true;
    }
    return removed;
}

int ViewBits(View view)
{
    return view == View::Bits64 ? 64 : 32;
}

const wchar_t* ViewName(View view)
{
    return view == View::Bits64 ? L"64-bit programs" : L"32-bit programs";
}

const wchar_t* ScopeName(Scope scope)
{
    return scope == Scope::User ? L"per user" : L"machine-wide";
}

} // namespace orvpick
