// register [DLL [DLL32]] and unregister: the user's own class registrations, in both views, and who
// serves programs afterwards, in status's words.
#include "answers.h"
#include "commands.h"
#include "installer.h"
#include "machine.h"
#include "output.h"
#include "registration.h"
#include "usage.h"

#include "text/path_text.h"
#include "text/utf.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace orvpick
{

// The first call returns the size with the null, the second the length without it. A length that
// reaches units means that the path grew between the calls, for instance through a changed current
// directory; that gives an empty result, like any other failure.
std::wstring FullPath(const std::wstring& path)
{
    DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (units == 0)
        return {};
    std::vector<wchar_t> full(units);
    DWORD length = GetFullPathNameW(path.c_str(), units, full.data(), nullptr);
    return length == 0 || length >= units ? std::wstring() : std::wstring(full.data(), length);
}

namespace
{

std::wstring BesideThisProgram(const wchar_t* file)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that does not fit is cut and reported as MAX_PATH long, so it is treated as unknown.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return orv::DirectoryOf(std::wstring_view(path, length)) + L"\\" + file;
}

// A directory of that name does not count, so Register does not take one for the optional 32-bit
// library.
bool IsFile(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Empty when the library can serve programs of the view, else why not.
std::wstring Unfit(const std::wstring& path, View view)
{
    // The check reads the file through FileInView, while the message quotes the path as it was
    // given. The message ends in "nothing was registered", so this has to run before the first
    // write.
    LibraryCheck check = CheckLibrary(FileInView(view, path), ViewBits(view));
    if (check.fit == LibraryFit::Fits)
        return {};
    return Quoted(path) + L" " + UnfitText(check, ViewBits(view)) + L": nothing was registered";
}

// Per-user registrations serve only programs that are not elevated.
void PrintFileManager(View view, const std::wstring& library)
{
    std::optional<orv::FileManagerCandidate> chosen = ChosenFileManager(false, library);
    if (chosen)
    {
        std::wstring source = orv::ToUtf16(chosen->source);
        Print(std::wstring(L"  ") + ViewName(view) + L" would start the file manager " + chosen->path +
              L" (" + (source == L"beside the library" ? source : L"from " + source) + L")");
        return;
    }
    Print(std::wstring(L"warning: ") + ViewName(view) +
          L" would find no file manager: the system's dialog serves them");
    Print(L"  " + PassedOverCandidates(false, library));
    Print(L"  put orv.exe beside the library, or name the file manager with \"orvpick exe PATH\"");
}

void PrintElevated(bool with32)
{
    Print(L"elevated programs skip per-user registrations:");
    Print(L"  64-bit ones get " + MachineWideUse(View::Bits64));
    if (with32)
        Print(L"  32-bit ones get " + MachineWideUse(View::Bits32));
}

// The installer's uninstall removes the per-user registration whatever it names by then.
void WarnOverInstaller(const std::wstring& dll)
{
    if (InInstallerFolder(dll) || !InstallerRegistered())
        return;
    Registration user = ReadRegistration(View::Bits64, Scope::User, *kDialogClasses[0].clsid);
    std::wstring replaced = user.present && InInstallerFolder(user.path)
                                ? L"the installer's registration of " + user.path
                                : std::wstring(L"the registration that orvpicker's installer owns");
    Print(L"warning: this replaces " + replaced +
          L": uninstalling orvpicker through the installed apps removes the per-user registration, this "
          L"one too, and programs then get what the machine-wide registrations give; \"" +
          InstallerFolder() + L"\\orvpick.exe register\" restores the installer's");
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
        return BadUsage(L"register");
    if (Arm64Machine())
        return Fail(kFailed, L"register: this is Windows on Arm64: " + Arm64Consequence() +
                                 L"; there is no Arm64 build of orvpicker: nothing was registered");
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
    WarnOverInstaller(dll);
    if (!WriteUserRegistration(View::Bits64, dll))
        return Fail(kFailed, L"register: cannot write the registration for 64-bit programs");
    Print(L"registered " + Quoted(dll) + L" for the current user's 64-bit programs");
    PrintFileManager(View::Bits64, dll);
    if (!with32)
    {
        Print(L"no " + Quoted(dll32) + L": 32-bit programs keep the system's dialog");
    }
    else
    {
        if (!WriteUserRegistration(View::Bits32, dll32))
            return Fail(kFailed, L"register: cannot write the registration for 32-bit programs");
        Print(L"registered " + Quoted(dll32) + L" for the current user's 32-bit programs");
        PrintFileManager(View::Bits32, FileInView(View::Bits32, dll32));
    }
    PrintElevated(with32);
    PrintWineNote();
    return kDone;
}

int Unregister(const Arguments& arguments)
{
    if (!arguments.empty())
        return BadUsage(L"unregister");
    bool installer = InstallerRegistered();
    bool failed = false;
    int removed = RemoveUserRegistration(View::Bits64, failed) + RemoveUserRegistration(View::Bits32, failed);
    if (failed)
        return Fail(kFailed, L"unregister: cannot remove every registration of the current user");
    if (!removed)
    {
        Print(L"nothing was registered for the current user");
        return kDone;
    }
    Print(L"unregistered for the current user; programs now get what the machine-wide registrations give:");
    for (View view : {View::Bits64, View::Bits32})
        Print(std::wstring(L"  ") + ViewName(view) + L": " + MachineWideUse(view));
    if (installer)
        Print(
            L"note: the installer made this registration: \"orvpick register\" restores it, and uninstalling "
            L"orvpicker through the installed apps removes the rest");
    return kDone;
}

} // namespace orvpick
