#include "usage.h"

#include "output.h"

#include <windows.h>

#include <string>

namespace orvpick
{

namespace
{

const wchar_t* const kStatus[] = {
    L"The registrations of the Open and Save dialogs for 64-bit and 32-bit programs, per user and",
    L"machine-wide, and the one COM uses; the settings, the log, and the file manager the library",
    L"would start. With a program's file name (such as notepad.exe, no path), what the Open and Save",
    L"dialogs of a program of that name started from this console would be, and why; Shift is taken",
    L"as not held. Writes nothing.",
};
const wchar_t* const kRegister[] = {
    L"Registers DLL (default: orvpicker.dll beside orvpick.exe) for the current user's 64-bit",
    L"programs, and DLL32 (default: orvpicker32.dll beside DLL, when it is there) for 32-bit ones.",
    L"Each library is checked before anything is written. Then says which file manager each would",
    L"start, or warns that none would be found. Elevated programs skip per-user registrations.",
};
const wchar_t* const kUnregister[] = {
    L"Removes the current user's registrations for 64-bit and 32-bit programs, and says who serves",
    L"those programs then.",
};
const wchar_t* const kEnable[] = {
    L"Removes \"Disabled\": the picker serves every program without a rule of its own.",
};
const wchar_t* const kDisable[] = {
    L"Sets \"Disabled\": the system's dialog serves every program without a rule of its own.",
};
const wchar_t* const kExe[] = {
    L"Sets \"Exe\", the file manager the library starts: an absolute path, shorter than 260",
    L"characters, of an existing file. \"exe default\" removes it, and orv.exe beside the library",
    L"is started. ORVPICK_EXE wins over it; elevated programs start only orv.exe beside the library.",
};
const wchar_t* const kProgram[] = {
    L"Sets the rule of one program, named by its file name such as notepad.exe (an extension, no",
    L"path or wildcards): picker (even while \"Disabled\" is set), system (the system's dialog),",
    L"default (no rule: \"Disabled\" decides).",
};
const wchar_t* const kLog[] = {
    L"Sets \"Log\": programs started from then on append diagnostic lines to PATH, an absolute",
    L"path shorter than 260 characters that opens as a file on a disk. \"log off\" removes it.",
};
const wchar_t* const kFolders[] = {
    L"Lists the folder remembered for each program, and whether the library can use it.",
};
const wchar_t* const kForget[] = {
    L"Forgets the folder remembered for one program, or with --all every one.",
};
const wchar_t* const kReset[] = {
    L"Removes all that the library and this command wrote for the current user: the settings (rules,",
    L"remembered folders, \"Disabled\", \"Exe\", \"Log\") and the per-user registrations, and lists",
    L"what it removed. A registration that the installer made stays: uninstall orvpicker through the",
    L"installed apps. The log file stays unless --log is given: then the file that \"Log\" names goes.",
};
const wchar_t* const kTry[] = {
    L"Gets an Open (default) or Save dialog through COM as a program does, says which dialog will",
    L"serve it and why (what \"status orvpick.exe\" says for 64-bit programs), runs Show and prints",
    L"what was picked. --timeout closes the dialog after SECONDS (1 to 86400) through Close.",
    L"Exit codes: 0 picked, 1 cancelled or closed, 2 bad usage or an error.",
};
const wchar_t* const kReport[] = {
    L"Writes one text file to attach to a report of a problem: the version and bitness of every",
    L"registered library, Windows' version and whether Wine runs it, what status says (the settings,",
    L"the file manager, the resident), and the log's last 200 lines. The log's lines hold the paths",
    L"that programs picked; the user's profile folder is written as %USERPROFILE%. Without FILE it goes",
    L"to the user's temporary folder as orvpicker-report-YYYYMMDD-HHMMSS.txt; its path is printed.",
};
const wchar_t* const kHelp[] = {
    L"Lists the commands, or describes one. \"orvpick COMMAND --help\" does the same.",
    L"Commands are read in any letter case; -?, /? and /help ask for help as --help does.",
};

// The flag says whether the next word belongs to the option: true for --timeout, which is followed
// by its seconds, and false for the plain switches.
const CommandOption kForgetOptions[] = {{L"--all", false}};
const CommandOption kResetOptions[] = {{L"--log", false}};
const CommandOption kTryOptions[] = {{L"--timeout", true}};

const CommandUsage kUsages[] = {
    {L"status",
     L"status [PROGRAM]",
     L"what serves, and why; with a program's file name, its dialogs",
     kStatus,
     {}},
    {L"register", L"register [DLL [DLL32]]", L"serve the current user's programs", kRegister, {}},
    {L"unregister", L"unregister", L"remove the current user's registrations", kUnregister, {}},
    {L"enable", L"enable", L"the picker for every program without a rule", kEnable, {}},
    {L"disable", L"disable", L"the system's dialog for every program without a rule", kDisable, {}},
    {L"exe",
     L"exe PATH | exe default",
     L"the file manager to start, or orv.exe beside the library",
     kExe,
     {}},
    {L"program",
     L"program NAME picker|system|default",
     L"the rule of one program, such as notepad.exe",
     kProgram,
     {}},
    {L"log", L"log PATH | log off", L"append diagnostic lines to PATH, or stop", kLog, {}},
    {L"folders", L"folders", L"the folders remembered per program", kFolders, {}},
    {L"forget", L"forget NAME | forget --all", L"forget one program's folder, or all", kForget,
     kForgetOptions},
    {L"reset", L"reset [--log]", L"remove all that orvpicker wrote for the current user", kReset,
     kResetOptions},
    {L"try", L"try [open|save] [--timeout SECONDS]",
     L"open a dialog as a program does, and print what was picked", kTry, kTryOptions},
    {L"report", L"report [FILE]", L"write a file to attach to a report of a problem", kReport, {}},
    {L"help", L"help [COMMAND]", L"the commands, or one command's usage", kHelp, {}},
};

} // namespace

const CommandUsage* FindUsage(std::wstring_view name)
{
    for (const CommandUsage& usage : kUsages)
    {
        if (SameCommand(name, usage.name))
            return &usage;
    }
    return nullptr;
}

void PrintCommandList()
{
    Print(L"usage: orvpick COMMAND [ARGUMENTS]");
    Print(L"");
    constexpr size_t kColumn = 38;
    for (const CommandUsage& usage : kUsages)
    {
        std::wstring line = std::wstring(L"  ") + usage.synopsis;
        if (line.size() + 1 > kColumn)
        {
            Print(line);
            line.clear();
        }
        line.resize(kColumn, L' ');
        Print(line + usage.summary);
    }
    Print(L"");
    Print(L"\"orvpick help COMMAND\" or \"orvpick COMMAND --help\" describes one; \"orvpick --version\" "
          L"prints");
    Print(L"the version. Exit codes: 0 done, 1 failed, 2 bad usage (try: 0 picked, 1 cancelled or closed,");
    Print(L"2 bad usage or an error).");
}

// Takes a reference, so a caller that got its entry from FindUsage has to deal with null first.
void PrintCommandHelp(const CommandUsage& usage)
{
    Print(std::wstring(L"usage: orvpick ") + usage.synopsis);
    Print(L"");
    for (const wchar_t* line : usage.details)
        Print(std::wstring(L"  ") + line);
}

int BadUsage(std::wstring_view name, std::wstring_view why)
{
    const CommandUsage* usage = FindUsage(name);
    if (!why.empty())
        Fail(kBadUsage, std::wstring(name) + L": " + std::wstring(why));
    return Fail(kBadUsage,
                std::wstring(L"usage: orvpick ") + (usage ? usage->synopsis : L"COMMAND [ARGUMENTS]"));
}

bool SameCommand(std::wstring_view word, std::wstring_view name)
{
    return CompareStringOrdinal(word.data(), int(word.size()), name.data(), int(name.size()), TRUE) ==
           CSTR_EQUAL;
}

bool LooksLikeOption(std::wstring_view word)
{
    return (!word.empty() && word[0] == L'-') || SameCommand(word, L"/?") || SameCommand(word, L"/help");
}

// Windows' own spellings too, in any case.
bool IsHelpOption(std::wstring_view word)
{
    return word == L"--help" || word == L"-h" || word == L"-?" || SameCommand(word, L"/?") ||
           SameCommand(word, L"/help");
}

} // namespace orvpick
