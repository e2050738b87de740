// register [DLL [DLL32]] and unregister: the user's own class registrations, in both views.
#include "commands.h"
#include "output.h"
#include "registration.h"

#include "text/path_text.h"

#include <windows.h>

#include <vector>

namespace orvpick
{

namespace
{

std::wstring FullPath(const std::wstring& path)
{
    DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (units == 0)
        return {};
    std::vector<wchar_t> full(units);
    DWORD length = GetFullPathNameW(path.c_str(), units, full.data(), nullptr);
    return length == 0 || length >= units ? std::wstring() : std::wstring(full.data(), length);
}

std::wstring BesideThisProgram(const wchar_t* file)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return orv::DirectoryOf(std::wstring_view(path, length)) + L"\\" + file;
}

bool IsFile(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Empty when the library can serve programs of the view, else why not.
std::wstring Unfit(const std::wstring& path, View view)
{
    LibraryCheck check = CheckLibrary(FileInView(view, path), ViewBits(view));
    if (check.fit == LibraryFit::Fits)
        return {};
    return Quoted(path) + L" " + UnfitText(check, ViewBits(view)) + L": nothing was registered";
}

void PrintWineNote()
{
    if (UnderWine())
        Print(L"note: under Wine, COM honours only machine-wide class registrations; this one counts on "
              L"Windows");
}

} // namespace

int Register(const Arguments& arguments)
{
    if (arguments.size() > 2)
        return Fail(kBadUsage, L"usage: orvpick register [DLL [DLL32]]");
    std::wstring dll = FullPath(arguments.empty() ? BesideThisProgram(L"orvpicker.dll") : arguments[0]);
    bool named32 = arguments.size() == 2;
    std::wstring dll32 = named32 ? FullPath(arguments[1]) : orv::DirectoryOf(dll) + L"\\orvpicker32.dll";
    // Everything is checked before anything is written.
    if (std::wstring why = Unfit(dll, View::Bits64); !why.empty())
        return Fail(kFailed, L"register: " + why);
    bool with32 = named32 || IsFile(FileInView(View::Bits32, dll32));
    if (with32)
    {
        if (std::wstring why = Unfit(dll32, View::Bits32); !why.empty())
            return Fail(kFailed, L"register: " + why);
    }
    if (!WriteUserRegistration(View::Bits64, dll))
        return Fail(kFailed, L"register: cannot write the registration for 64-bit programs");
    Print(L"registered " + Quoted(dll) + L" for the current user's 64-bit programs");
    if (!with32)
    {
        Print(L"no " + Quoted(dll32) + L": 32-bit programs keep the system's dialog");
    }
    else
    {
        if (!WriteUserRegistration(View::Bits32, dll32))
            return Fail(kFailed, L"register: cannot write the registration for 32-bit programs");
        Print(L"registered " + Quoted(dll32) + L" for the current user's 32-bit programs");
    }
    Print(L"elevated programs skip per-user registrations and keep the system's dialog");
    PrintWineNote();
    return kDone;
}

int Unregister(const Arguments& arguments)
{
    if (!arguments.empty())
        return Fail(kBadUsage, L"usage: orvpick unregister");
    bool failed = false;
    int removed = RemoveUserRegistration(View::Bits64, failed) + RemoveUserRegistration(View::Bits32, failed);
    if (failed)
        return Fail(kFailed, L"unregister: cannot remove every registration of the current user");
    Print(removed ? L"unregistered for the current user: the system's dialog serves again"
                  : L"nothing was registered for the current user");
    return kDone;
}

} // namespace orvpick
