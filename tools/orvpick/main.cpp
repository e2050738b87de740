// orvpick: the user's settings and status command for orvpicker. Nothing is written unless a
// command asks for it.
#include "commands.h"
#include "output.h"

#include "base/raii.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

namespace
{

using namespace orvpick;

const wchar_t* const kHelp[] = {
    L"usage: orvpick COMMAND [ARGUMENTS]",
    L"",
    L"  status [PROGRAM]           registrations, settings, the file manager and the log; with a",
    L"                             program's file name, what its Open and Save dialogs would be",
    L"  register [DLL [DLL32]]     serve the current user's programs (default: the libraries beside",
    L"                             orvpick.exe; orvpicker32.dll for 32-bit programs when present)",
    L"  unregister                 remove the current user's registrations",
    L"  enable | disable           the picker, or the system's dialog, for every program without a rule",
    L"  program NAME picker|system|default",
    L"                             the rule of one program, by its file name such as notepad.exe",
    L"  log PATH | log off         append diagnostic lines to PATH (absolute), or stop",
    L"  folders                    the folders remembered per program",
    L"  forget NAME | forget --all forget one program's folder, or all",
    L"  try [open|save]            open a dialog as a program does, and print what was picked",
    L"",
    L"Exit codes: 0 done, 1 failed, 2 bad usage.",
};

struct Command
{
    const wchar_t* name;
    int (*run)(const Arguments&);
};

const Command kCommands[] = {
    {L"status", Status}, {L"register", Register}, {L"unregister", Unregister},
    {L"enable", Enable}, {L"disable", Disable},   {L"program", Program},
    {L"log", Log},       {L"folders", Folders},   {L"forget", Forget},
    {L"try", Try},
};

int Run()
{
    int count = 0;
    orv::UniqueLocalMem<wchar_t*> words(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!words || count < 2)
    {
        Fail(kBadUsage, L"no command given");
        for (const wchar_t* line : kHelp)
            Print(line);
        return kBadUsage;
    }
    std::wstring name = words.get()[1];
    if (name == L"--help" || name == L"-h" || name == L"/?" || name == L"help")
    {
        for (const wchar_t* line : kHelp)
            Print(line);
        return kDone;
    }
    Arguments arguments(words.get() + 2, words.get() + count);
    for (const Command& command : kCommands)
    {
        if (name == command.name)
            return command.run(arguments);
    }
    return Fail(kBadUsage, L"unknown command " + Quoted(name) + L" (orvpick --help lists the commands)");
}

} // namespace

int main()
{
    try
    {
        return Run();
    }
    catch (...)
    {
        return Fail(kFailed, L"out of memory");
    }
}
