// status [PROGRAM]: the registrations, the settings and the file manager as the library sees them,
// and with a program's name what Show would do in it. Reads only. Its answers are the words the other
// commands use too.
#include "answers.h"
#include "commands.h"
#include "installer.h"
#include "machine.h"
#include "output.h"
#include "registration.h"
#include "resident_status.h"

#include "peer/candidates.h"
#include "text/path_text.h"
#include "folders/show_choice.h"
#include "text/utf.h"
#include "base/elevation.h"
#include "base/log.h"
#include "base/user_registry.h"
#include "base/raii.h"
#include "orvpicker_version.h"

#include <windows.h>

#include <optional>
#include <string_view>
#include <vector>

namespace orvpick
{

namespace
{

// Every section that reports per view walks this array, so the 64-bit part is printed before the
// 32-bit one throughout.
constexpr View kViews[] = {View::Bits64, View::Bits32};

// The file version of the library's VERSIONINFO, "0.2.0", or an empty text when it has none.
std::wstring FileVersion(const std::wstring& path)
{
    DWORD bytes = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    if (bytes == 0)
        return {};
    std::vector<BYTE> data(bytes);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedBytes = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, bytes, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedBytes) ||
        fixedBytes < sizeof *fixed || fixed->dwSignature != VS_FFI_SIGNATURE)
        return {};
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(fixed->dwFileVersionLS));
}

// Builds the path followed by its findings in brackets, such as "C:\Apps\orvpicker.dll (64-bit,
// version 0.2.0)". The first finding is the file's state or bitness, and the later ones each bring
// their own comma, so one of the first three branches must always add text.
std::wstring Describe(const Registration& registration)
{
    if (!registration.present)
        return L"none";
    const LibraryCheck& library = registration.library;
    std::wstring text = registration.path + L" (";
    if (library.fit == LibraryFit::Missing)
        text += L"missing";
    else if (library.fit == LibraryFit::NotALibrary)
        text += L"not a library";
    else
        text +=
            library.facts.bitness ? std::to_wstring(library.facts.bitness) + L"-bit" : L"for another machine";
    // This comes after the bitness, so a 32-bit library registered for 64-bit programs reads
    // "32-bit, wrong for these programs".
    if (library.fit == LibraryFit::WrongMachine)
        text += L", wrong for these programs";
    // The version is shown only for a library that is ours and fits. The text shows
    // registration.path, while the version is read from registration.file.
    if (!registration.Ours() || library.fit == LibraryFit::NotAServer)
        text += L", not orvpicker";
    else if (std::wstring version = FileVersion(registration.file);
             library.fit == LibraryFit::Fits && !version.empty())
        text += L", version " + version;
    return text + L")";
}

// The type of a value of the user's, or REG_NONE when it cannot be read.
DWORD ValueType(const wchar_t* subkey, const wchar_t* name)
{
    // With no buffer and no size, RegGetValueW reports just the type, so a value of any length can
    // be asked about.
    DWORD type = REG_NONE;
    if (RegGetValueW(HKEY_CURRENT_USER, subkey, name, RRF_RT_ANY, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return REG_NONE;
    return type;
}

std::wstring Widen(const char* text)
{
    return orv::ToUtf16(text);
}

// Shows both scopes for each dialog class, even though COM uses one, so that a registration that
// is present but passed over can be seen next to the one that counts.
void PrintRegistrations(bool elevated)
{
    for (View view : kViews)
    {
        Print(std::wstring(L"Registration for ") + ViewName(view));
        for (const DialogClass& dialogClass : kDialogClasses)
        {
            Registration user = ReadRegistration(view, Scope::User, *dialogClass.clsid);
            Registration machine = ReadRegistration(view, Scope::Machine, *dialogClass.clsid);
            Print(std::wstring(L"  ") + dialogClass.name + L" dialog");
            Print(L"    per user:     " + Describe(user));
            Print(L"    machine-wide: " + Describe(machine));
            std::wstring why;
            // Wine is asked about first because its rule holds whether or not the console is
            // elevated; an elevated console under Wine gets the Wine remark alone.
            if (UnderWine())
                why = L" (under Wine only the machine-wide one counts)";
            else if (elevated)
                why = L" (elevated programs skip the per-user one)";
            Print(std::wstring(L"    COM uses:     ") +
                  ScopeName(ScopeInUse(view, *dialogClass.clsid, elevated)) + why);
        }
    }
}

void PrintRules()
{
    orv::UniqueKey key;
    int count = 0;
    // A key that does not open leaves count at 0, so a user without the key gets the "no program
    // rules" line.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, orv::kProgramsKey, 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS)
    {
        for (DWORD index = 0;; ++index)
        {
            // A registry value name has at most 16383 characters, so this size holds the longest
            // one and its terminating null. RegEnumValueW overwrites units with the length it
            // found, which is why units is set afresh for each index.
            wchar_t name[16384];
            DWORD units = 16384;
            // The usual end is ERROR_NO_MORE_ITEMS, but any other error ends the list too, as
            // trying the same index again could loop forever.
            if (RegEnumValueW(key.get(), index, name, &units, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            // Ignored values are counted too, so "no program rules" is not printed below a line
            // about an ignored one.
            ++count;
            orv::ProgramRule rule = orv::ReadProgramRule(name);
            std::wstring line = L"  program " + std::wstring(name) + L": ";
            if (rule == orv::ProgramRule::None)
                line +=
                    L"ignored (not a DWORD of 0 or 1, or not a program's file name): \"Disabled\" decides";
            else
                line += Widen(orv::ProgramRuleText(rule));
            // The library reads such a rule, but no program's name can ever match it.
            if (std::wstring fault = ProgramNameFault(name); rule != orv::ProgramRule::None && !fault.empty())
                line += L" (matches no program: the name " + fault + L")";
            Print(line);
        }
    }
    if (count == 0)
        Print(L"  no program rules");
}

void PrintLog(bool elevated)
{
    orv::LogTarget target = orv::ConfiguredLogTarget(elevated);
    if (target.path.empty())
    {
        Print(elevated ? L"  log:          off (elevated programs write no log)" : L"  log:          off");
        return;
    }
    std::wstring line = L"  log:          " + target.path + L" (from " + Widen(target.source) + L")";
    // Looking must not create the file: only one that exists is opened.
    DWORD attributes = GetFileAttributesW(target.path.c_str());
    // For a file that does not exist yet, the answer depends on its folder. A file standing where
    // the folder should be counts as no folder, hence the test of the directory attribute.
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        std::wstring folder = orv::DirectoryOf(target.path);
        DWORD folderAttributes = GetFileAttributesW(folder.c_str());
        if (folderAttributes != INVALID_FILE_ATTRIBUTES && (folderAttributes & FILE_ATTRIBUTE_DIRECTORY))
            line += L", made by the first line";
        else
            line += L", in a folder that does not exist: no line is written";
    }
    else if (!orv::IsUsableLogTarget(target.path))
    {
        line += L", not a file on a disk: no line is written";
    }
    Print(line);
}

// The library that serves the view's Open dialog in programs of this token, when it is ours.
std::wstring LibraryInUse(View view, bool elevated)
{
    const CLSID& clsid = *kDialogClasses[0].clsid;
    Registration registration = ReadRegistration(view, ScopeInUse(view, clsid, elevated), clsid);
    return registration.Ours() && registration.library.fit != LibraryFit::Missing ? registration.file
                                                                                  : std::wstring();
}

void PrintFileManagers(bool elevated)
{
    for (View view : kViews)
    {
        std::wstring library = LibraryInUse(view, elevated);
        Print(std::wstring(L"File manager for ") + ViewName(view) + L", in the library's order (library: " +
              (library.empty() ? L"none registered" : library) + L")");
        std::vector<orv::FileManagerCandidate> candidates = orv::FileManagerCandidates(elevated, library);
        for (const orv::FileManagerCandidate& candidate : candidates)
        {
            // Without a library there is no folder to look for orv.exe in.
            bool noLibrary = library.empty() && std::string_view(candidate.source) == "beside the library";
            // A candidate's line is "SOURCE: PATH: VERDICT", and the path with its colon drops out
            // when it is empty.
            Print(L"  " + Widen(candidate.source) + L": " +
                  (noLibrary ? L"no library"
                             : (candidate.path.empty() ? L"" : candidate.path + L": ") +
                                   Widen(orv::CandidateVerdictText(candidate.verdict))));
        }
        // Relies on two things about the list: it is never empty, and a chosen candidate stands
        // last. DialogAnswer and ChosenFileManager read back() on the same terms.
        if (candidates.back().verdict != orv::CandidateVerdict::Chosen)
            Print(L"  none found: the system's dialog serves");
    }
}

// "Exe" as the library would take it, a missing file said plainly: the installer stores what it was given.
void PrintExe()
{
    std::wstring exe = orv::ReadUserRegistryText(kSettingsKey, L"Exe");
    if (exe.empty())
    {
        DWORD type = ValueType(kSettingsKey, L"Exe");
        Print(type != REG_NONE && type != REG_SZ ? L"  Exe:          ignored (not a text)"
                                                 : L"  Exe:          not set");
        return;
    }
    std::wstring line = L"  Exe:          " + exe;
    if (!orv::IsAbsolutePath(exe) || exe.size() >= MAX_PATH)
        line += L" (not an absolute path shorter than 260 characters: the library passes it over)";
    else if (DWORD attributes = GetFileAttributesW(exe.c_str()); attributes == INVALID_FILE_ATTRIBUTES)
        line += L" (does not exist: the library passes it over)";
    Print(line);
}

// Both dialogs' answer for the view in a program without a rule of its own.
std::wstring ViewAnswer(View view, bool elevated)
{
    std::wstring open = DialogAnswer(std::wstring(), view, *kDialogClasses[0].clsid, elevated);
    std::wstring save = DialogAnswer(std::wstring(), view, *kDialogClasses[1].clsid, elevated);
    return open == save ? open : L"Open: " + open + L", Save: " + save;
}

void PrintAnswers(const std::wstring& program, bool elevated)
{
    Print(L"In a program named " + program +
          L" started from this console (with its environment and token, the "
          L"Shift key not held)");
    for (View view : kViews)
    {
        std::wstring open = DialogAnswer(program, view, *kDialogClasses[0].clsid, elevated);
        std::wstring save = DialogAnswer(program, view, *kDialogClasses[1].clsid, elevated);
        std::wstring bits = L"  " + std::to_wstring(ViewBits(view)) + L"-bit";
        // The two classes are registered separately, so their answers can differ. Equal ones share
        // a single line, such as "  64-bit: the picker: C:\Apps\orv.exe".
        if (open == save)
        {
            Print(bits + L": " + open);
        }
        else
        {
            Print(bits + L", Open: " + open);
            Print(bits + L", Save: " + save);
        }
    }
}

} // namespace

std::wstring ConsoleAnswer(bool elevated)
{
    std::wstring for64 = ViewAnswer(View::Bits64, elevated);
    std::wstring for32 = ViewAnswer(View::Bits32, elevated);
    std::wstring views =
        for64 == for32 ? L"64-bit and 32-bit, " + for64 : L"64-bit, " + for64 + L"; 32-bit, " + for32;
    return L"The dialogs of programs started from this console, without a rule of their own: " + views + L".";
}

// Follows a request step by step: the registration COM uses, the library behind it, the rule and
// "Disabled", then the file manager. The first step that stops the picker gives the answer. Try
// looks for the opening words "the picker" to notice a fallback, so only the successful answer may
// start with them.
std::wstring DialogAnswer(const std::wstring& program, View view, const CLSID& clsid, bool elevated)
{
    Scope scope = ScopeInUse(view, clsid, elevated);
    Registration registration = ReadRegistration(view, scope, clsid);
    if (!registration.present)
        return L"no class registration in use: COM fails the program's request";
    if (!registration.Ours())
    {
        std::wstring answer = L"the system's dialog: COM uses " + registration.path;
        // Explains the puzzling case where the user did register orvpicker but COM takes the
        // machine-wide entry. The second read happens only then, to see whether the per-user
        // registration is ours.
        if (scope == Scope::Machine && ReadRegistration(view, Scope::User, clsid).Ours())
            answer += UnderWine()
                          ? L" (orvpicker is registered per user, which Wine ignores)"
                          : L" (orvpicker is registered per user, which elevated programs do not see)";
        return answer;
    }
    // Must come before the general test below, which would otherwise catch this verdict and say
    // that COM fails the request.
    if (registration.library.fit == LibraryFit::NotAServer)
        return L"not the picker: the registered " + registration.path + L" " +
               UnfitText(registration.library, ViewBits(view));
    if (registration.library.fit != LibraryFit::Fits)
        return L"COM fails the program's request: the registered " + registration.path + L" " +
               (registration.library.fit == LibraryFit::Missing
                    ? L"does not exist"
                    : UnfitText(registration.library, ViewBits(view)));
    // From here on the library is ours and fits, so what is left to decide is what it would do
    // itself.
    orv::DialogChoice choice = orv::ChooseDialog(program);
    std::wstring rule = L"the rule for " + program;
    // A refusal without a rule of the program's own can only be put down to "Disabled", so
    // choice.rule picks the reason to name.
    if (!choice.picker)
        return L"the system's dialog: " +
               (choice.rule != orv::ProgramRule::None ? rule : L"\"Disabled\" is set");
    std::vector<orv::FileManagerCandidate> candidates =
        orv::FileManagerCandidates(elevated, registration.file);
    if (candidates.back().verdict != orv::CandidateVerdict::Chosen)
        return L"the system's dialog: no file manager found";
    std::wstring answer = L"the picker: " + candidates.back().path;
    // A rule is named even when it changes nothing. With a picker rule for notepad.exe and
    // "Disabled" set, the ending is (the rule for notepad.exe, over "Disabled").
    if (choice.rule != orv::ProgramRule::None)
        answer += L" (" + rule + (orv::ReadDisabled() ? L", over \"Disabled\")" : L")");
    return answer;
}

// Returns a copy, since the list it comes from ends with this call.
std::optional<orv::FileManagerCandidate> ChosenFileManager(bool elevated, const std::wstring& library)
{
    std::vector<orv::FileManagerCandidate> candidates = orv::FileManagerCandidates(elevated, library);
    if (candidates.back().verdict != orv::CandidateVerdict::Chosen)
        return std::nullopt;
    return candidates.back();
}

// The counterpart of ChosenFileManager: gives the reasons for every candidate that was not chosen,
// joined by "; ", and an empty text when there is none.
std::wstring PassedOverCandidates(bool elevated, const std::wstring& library)
{
    std::wstring text;
    for (const orv::FileManagerCandidate& candidate : orv::FileManagerCandidates(elevated, library))
    {
        if (candidate.verdict == orv::CandidateVerdict::Chosen)
            continue;
        text += (text.empty() ? L"" : L"; ") + Widen(candidate.source) + L": " +
                (candidate.path.empty() ? L"" : candidate.path + L": ") +
                Widen(orv::CandidateVerdictText(candidate.verdict));
    }
    return text;
}

// Reads the machine scope directly instead of asking ScopeInUse, so a per-user registration has no
// influence on the answer. The Open dialog's class stands for both dialogs.
std::wstring MachineWideUse(View view)
{
    const CLSID& clsid = *kDialogClasses[0].clsid;
    Registration machine = ReadRegistration(view, Scope::Machine, clsid);
    if (!machine.present)
        return L"no machine-wide registration: COM gives them no dialog";
    if (!machine.Ours())
        return L"the system's dialog (COM uses " + machine.path + L")";
    if (machine.library.fit == LibraryFit::Fits)
        return L"orvpicker, through the machine-wide registration of " + machine.path;
    return L"the machine-wide registration of " + machine.path + L", which " +
           (machine.library.fit == LibraryFit::Missing ? L"does not exist"
                                                       : UnfitText(machine.library, ViewBits(view)));
}

int Status(const Arguments& arguments)
{
    if (arguments.size() > 1)
        return Fail(kBadUsage, L"usage: orvpick status [PROGRAM]");
    std::wstring program;
    if (!arguments.empty())
    {
        program = ProgramKeyOf(arguments[0]);
        if (program.empty())
            return Fail(kBadUsage, L"status: " + Quoted(arguments[0]) +
                                       L" is not a program's file name (such as notepad.exe: no path)");
    }
    bool elevated = orv::IsElevatedProcess();
    Print(ConsoleAnswer(elevated));
    Print(L"orvpick " ORVPICKER_VERSION_WIDE);
    Print(std::wstring(L"This console is ") + (elevated ? L"elevated" : L"not elevated") +
          (UnderWine() ? L", under Wine" : L""));
    if (Arm64Machine())
        Print(L"This is Windows on Arm64: " + Arm64Consequence() +
              L"; \"orvpick register\" refuses it there");
    if (std::wstring installed = InstalledVersion(); !installed.empty())
        Print(L"Installed: orvpicker " + installed + L", by the installer in " + InstallerFolder());
    PrintRegistrations(elevated);
    Print(L"Settings (HKEY_CURRENT_USER\\" + std::wstring(kSettingsKey) + L")");
    if (orv::ReadDisabled())
        Print(L"  Disabled:     set: the system's dialog, except in programs whose rule is picker");
    else if (DWORD type = ValueType(kSettingsKey, L"Disabled"); type != REG_NONE && type != REG_DWORD)
        Print(L"  Disabled:     ignored (not a DWORD)");
    else
        Print(L"  Disabled:     not set");
    PrintExe();
    PrintRules();
    PrintLog(elevated);
    PrintFileManagers(elevated);
    PrintResident(elevated, LibraryInUse(View::Bits64, elevated), LibraryInUse(View::Bits32, elevated));
    if (!program.empty())
        PrintAnswers(program, elevated);
    return kDone;
}

} // namespace orvpick
