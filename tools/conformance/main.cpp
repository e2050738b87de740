// orv_conformance: starts a file manager as the library would and checks what needs no person:
//   orv_conformance.exe [--save] [--hold <ms>] [--refuse-ok] [--overwrite accept|refuse|ask] [--live]
//                       [--controls] [--close-window] [host options] <file manager exe> [<extra words>]
//   orv_conformance.exe --resident [<the options above>] <file manager exe> [<extra words>]
//                       (resident_check.h)
// Prints PASS, FAIL and INFO lines; exits 1 when a check failed, 2 on a bad command line.
#include "conversation.h"
#include "launch_probe.h"
#include "report.h"
#include "resident_check.h"
#include "resident_safety.h"
#include "workspace.h"

#include "base/raii.h"
#include "peer/private_pipe.h"
#include "text/path_text.h"
#include "text/utf.h"

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <vector>

namespace
{

constexpr char kUsage[] =
    "usage: orv_conformance [--resident] [--save] [--hold <ms>] [--refuse-ok] "
    "[--overwrite accept|refuse|ask]\n"
    "                       [--live] [--controls] [--close-window] [host options] <file manager exe>\n"
    "                       [<extra words>]\n"
    "host options: ";

struct Options
{
    conformance::Settings settings;
    std::wstring exe;
    std::wstring extra;
    bool resident = false;
};

std::optional<Options> ParseOptions()
{
    int count = 0;
    orv::UniqueLocalMem<wchar_t*> owned(CommandLineToArgvW(GetCommandLineW(), &count));
    wchar_t** words = owned.get();
    std::vector<std::wstring> args(words + (words ? 1 : 0), words + (words ? count : 0));
    Options options;
    size_t i = 0;
    for (; i < args.size() && args[i].rfind(L"--", 0) == 0; ++i)
    {
        if (args[i] == L"--resident")
            options.resident = true;
        else if (args[i] == L"--save")
            options.settings.save = true;
        else if (args[i] == L"--hold" && i + 1 < args.size())
            options.settings.holdMs = DWORD(std::wcstoul(args[++i].c_str(), nullptr, 10));
        else if (args[i] == L"--refuse-ok")
            options.settings.host.refuseOk = true;
        else if (args[i] == L"--live")
            options.settings.host.live = true;
        else if (args[i] == L"--controls")
            options.settings.host.controls = true;
        else if (args[i] == L"--close-window")
            options.settings.host.closeWindow = true;
        else if (conformance::Taken taken = conformance::TakeHostOption(args, i, options.settings.dialog);
                 taken != conformance::Taken::No)
        {
            if (taken == conformance::Taken::Bad)
                return std::nullopt;
        }
        else if (args[i] == L"--overwrite" && i + 1 < args.size())
        {
            const std::wstring& answer = args[++i];
            if (answer == L"accept")
                options.settings.host.overwrite = FDEOR_ACCEPT;
            else if (answer == L"refuse")
                options.settings.host.overwrite = FDEOR_REFUSE;
            else if (answer == L"ask")
                options.settings.host.overwrite = FDEOR_DEFAULT;
            else
                return std::nullopt;
            options.settings.host.overwriteGiven = true;
        }
        else
            return std::nullopt;
    }
    if (i >= args.size() || args.size() > i + 2)
        return std::nullopt;
    options.exe = args[i];
    if (i + 1 < args.size())
        options.extra = args[i + 1];
    return options;
}

std::string ConnectFailure(const conformance::LaunchOutcome& outcome)
{
    std::string after = " after " + std::to_string(outcome.elapsedMs) + " ms";
    if (!outcome.started)
        return outcome.startError
                   ? "CreateProcess failed (" + conformance::WindowsError(outcome.startError) + ")"
                   : "the library found no program to start (a program it is given counts only in "
                     "a process that is not elevated: run it through orv_limited.exe)";
    if (outcome.exitedFirst)
        return "it exited with code " + std::to_string(outcome.exitCode) + after + " without connecting";
    if (outcome.clientId != 0 && outcome.clientId != outcome.processId)
        return "the pipe was opened by process " + std::to_string(outcome.clientId) +
               ", not by the started process " + std::to_string(outcome.processId) +
               "; the library refuses it (the started process itself must "
               "connect, not an instance it hands over to)";
    return "no connection within " + std::to_string(orv::kConnectLimitMs) +
           " ms; the library ends the program with exit code 1";
}

} // namespace

int main()
{
    if (std::optional<int> code = conformance::PipeServerFromCommandLine())
        return *code;
    std::optional<Options> options = ParseOptions();
    if (!options || !orv::IsAbsolutePath(options->exe) ||
        GetFileAttributesW(options->exe.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        DWORD written = 0;
        const std::string usage = kUsage + std::string(conformance::kHostOptionsUsage) + "\n";
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), usage.data(), DWORD(usage.size()), &written, nullptr);
        return 2;
    }
    SetEnvironmentVariableW(L"ORVPICK_EXE", options->exe.c_str());
    SetEnvironmentVariableW(L"ORVPICK_EXTRA", options->extra.empty() ? nullptr : options->extra.c_str());
    // The dialog's shell items and the library's checks of the answer need the host's apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    conformance::Workspace workspace(L"orv-conformance-", {L"docs"}, {L"a.txt", L"b.txt"});
    options->settings.folder = workspace.path();
    if (options->resident)
        return conformance::CheckResident(options->exe, options->extra, options->settings);

    conformance::Report report;
    orv::PipeChannel channel;
    orv::UniqueHandle process;
    conformance::LaunchOutcome outcome = conformance::LaunchAndWatch(channel, process);
    if (!outcome.commandLine.empty())
        report.Info("started as", orv::ToUtf8(outcome.commandLine));
    if (!outcome.connected)
    {
        report.Fail("connect", ConnectFailure(outcome));
        report.Info("skipped", "the other checks need a connection");
        return report.Finish();
    }
    report.Pass("connect", "the started process " + std::to_string(outcome.processId) + " connected after " +
                               std::to_string(outcome.elapsedMs) + " ms");
    channel.WatchProcess(process.get());
    conformance::Converse(channel, process.get(), options->settings, report);
    return report.Finish();
}
