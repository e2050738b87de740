// orvpick: the user's settings and status command for orvpicker. Nothing is written unless a
// command asks for it.
#include "commands.h"
#include "dll_search.h"
#include "output.h"
#include "usage.h"

#include "base/raii.h"
#include "orvpicker_version.h"

#include <windows.h>
#include <shellapi.h>

namespace
{

using namespace orvpick;

struct Command
{
    const wchar_t* name;
    int (*run)(const Arguments&);
};

const Command kCommands[] = {
    {L"status", Status},   {L"register", Register}, {L"unregister", Unregister}, {L"enable", Enable},
    {L"disable", Disable}, {L"exe", Exe},           {L"program", Program},       {L"log", Log},
    {L"folders", Folders}, {L"forget", Forget},     {L"reset", Reset},           {L"try", Try},
    {L"report", Report},
};

int Help(const Arguments& arguments)
{
    if (arguments.empty())
    {
        PrintCommandList();
        return kDone;
    }
    if (arguments.size() > 1)
        return BadUsage(L"help");
    // "orvpick help --help" becomes "orvpick help help" and prints the help of help itself.
    if (IsHelpOption(arguments[0]))
        return Help({L"help"});
    const CommandUsage* usage = FindUsage(arguments[0]);
    if (!usage)
        return Fail(kBadUsage, L"help: unknown command " + Quoted(arguments[0]) +
                                   L" (orvpick --help lists the commands)");
    PrintCommandHelp(*usage);
    return kDone;
}

// Asking for help anywhere prints the command's; an option the command does not take is refused
// before the command sees its words. After "--" every word is an argument, so that a name that
// starts with "-" can still be given.
int RunCommand(const CommandUsage& usage, int (*run)(const Arguments&), const Arguments& words)
{
    // Options stay among the arguments for the command to interpret; only the "--" separator is
    // dropped.
    Arguments arguments;
    for (size_t index = 0; index < words.size(); ++index)
    {
        const std::wstring& word = words[index];
        if (word == L"--")
        {
            // Copied unexamined, so a "--help" after the separator reaches the command as an
            // ordinary word.
            arguments.insert(arguments.end(), words.begin() + index + 1, words.end());
            break;
        }
        arguments.push_back(word);
        if (!LooksLikeOption(word))
            continue;
        if (IsHelpOption(word))
        {
            PrintCommandHelp(usage);
            return kDone;
        }
        const CommandOption* known = nullptr;
        for (const CommandOption& option : usage.options)
        {
            if (word == option.name)
                known = &option;
        }
        if (!known)
            return BadUsage(usage.name, L"unknown option " + Quoted(word));
        // The value is taken with its option and skips the checks, so one that starts with "-" is
        // not refused as an unknown option. When the option is the last word, nothing is added and
        // the command sees it without a value.
        if (known->takesValue && index + 1 < words.size())
            arguments.push_back(words[++index]);
    }
    return run(arguments);
}

int Run()
{
    int count = 0;
    orv::UniqueLocalMem<wchar_t*> words(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!words || count < 2)
    {
        Fail(kBadUsage, L"no command given");
        PrintCommandList();
        return kBadUsage;
    }
    std::wstring name = words.get()[1];
    Arguments arguments(words.get() + 2, words.get() + count);
    if (name == L"--version")
    {
        if (!arguments.empty())
            return Fail(kBadUsage, L"--version takes no arguments");
        Print(L"orvpick " ORVPICKER_VERSION_WIDE);
        return kDone;
    }
    if (IsHelpOption(name))
        name = L"help";
    if (SameCommand(name, L"help"))
        return Help(arguments);
    for (const Command& command : kCommands)
    {
        if (SameCommand(name, command.name))
            return RunCommand(*FindUsage(command.name), command.run, arguments);
    }
    return Fail(kBadUsage, L"unknown command " + Quoted(name) + L" (orvpick --help lists the commands)");
}

} // namespace

int main()
{
    SearchSystemFolderForDlls();
    int code = kFailed;
    try
    {
        code = Run();
    }
    catch (...)
    {
        code = Fail(kFailed, L"out of memory");
    }
    HoldWindowOpen();
    return code;
}
