// Each verdict names the rule of the guide it judges and what a host or another process gets when
// it is broken.
#include "resident_safety.h"

#include "resident_probe.h"
#include "wire_rules.h"

#include "base/raii.h"
#include "base/token_facts.h"
#include "peer/private_pipe.h"
#include "peer/resident_handoff.h"
#include "text/path_text.h"
#include "text/utf.h"
#include "wire/resident_pipe.h"

#include <shellapi.h>

#include <memory>
#include <vector>

namespace conformance
{
namespace
{

// How long a program that finds the mutex taken is watched for serving anyway.
constexpr DWORD kMutexWatchMs = 3000;
// How long the helper serves its pipe, and how long it is given to make it.
constexpr DWORD kHelperServesMs = 10000;
constexpr DWORD kHelperReadyMs = 5000;
// More sessions than a resident should hold open at once: each costs it a thread and a window.
constexpr int kMostSessionsProbed = 128;

std::string Number(DWORD value)
{
    return std::to_string(value);
}

struct Answer
{
    orv::LineEnd end = orv::LineEnd::Broken;
    std::string line;
    bool opened = false;
};

// Opens the resident's name and writes `bytes` within the library's answer deadline.
Answer Ask(const std::wstring& name, const std::string& bytes, HANDLE process)
{
    Answer answer;
    DWORD error = 0;
    orv::UniqueFile pipe = orv::OpenResidentPipe(name, orv::kResidentOpenMs, error);
    if (!pipe)
        return answer;
    answer.opened = true;
    ULONGLONG deadline = GetTickCount64() + orv::kResidentAnswerMs;
    if (orv::WriteBefore(pipe.get(), bytes, deadline, process))
        answer.end = orv::ReadLineBefore(pipe.get(), answer.line, deadline, process);
    return answer;
}

std::string AnswerText(const Answer& answer)
{
    return HandOffAnswerText(answer.end, answer.line, answer.opened);
}

bool Accepted(const Answer& answer)
{
    return answer.end == orv::LineEnd::Line && answer.line == "accept";
}

std::wstring NewPrivateName(DWORD pid)
{
    return orv::FormatPipeName(pid, GetTickCount(), InterlockedIncrement(&orv::PrivatePipeCounter));
}

// A child of this process serving a private pipe's name that carries `namePid`, or its own pid for 0,
// until it is ended.
class Helper
{
  public:
    explicit Helper(DWORD namePid)
    {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        DWORD ticks = GetTickCount();
        LONG run = InterlockedIncrement(&orv::PrivatePipeCounter);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --serve-pipe " + std::to_wstring(namePid) +
                            L" " + std::to_wstring(ticks) + L" " + std::to_wstring(run);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
            return;
        process_.reset(info.hProcess);
        orv::UniqueHandle thread(info.hThread);
        pid_ = info.dwProcessId;
        name_ = orv::FormatPipeName(namePid ? namePid : pid_, ticks, run);
        ready_ = NameServed(name_, kHelperReadyMs);
    }
    ~Helper()
    {
        if (process_)
            TerminateProcess(process_.get(), 0);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    bool ready() const { return ready_; }
    DWORD pid() const { return pid_; }
    const std::wstring& name() const { return name_; }

  private:
    orv::UniqueHandle process_;
    DWORD pid_ = 0;
    std::wstring name_;
    bool ready_ = false;
};

void HandOffDeclined(const std::string& check, const Answer& answer, const std::string& rule, Report& report)
{
    if (Accepted(answer))
        report.Fail(check, "answered \"accept\"; " + rule);
    else
        report.Pass(check, AnswerText(answer));
}

} // namespace

void ProbeMutexHeld(const std::wstring& exe, const std::wstring& commandLine, const std::wstring& name,
                    Report& report)
{
    const std::string check = "mutex held";
    orv::TokenFacts facts;
    if (orv::ReadProcessTokenFacts(GetCurrentProcess(), facts))
    {
        report.Info(check, "this process's token cannot be read; not probed");
        return;
    }
    std::wstring mutexName = orv::ResidentMutexName(facts.userSid);
    orv::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutexName.c_str()));
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
    {
        report.Info(check, "the mutex exists already; not probed");
        return;
    }
    std::wstring line = commandLine;
    std::wstring folder = orv::DirectoryOf(exe);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
    {
        report.Info(check, "CreateProcess failed (error " + Number(GetLastError()) + "); not probed");
        return;
    }
    orv::UniqueHandle process(info.hProcess);
    orv::UniqueHandle thread(info.hThread);
    ULONGLONG until = GetTickCount64() + kMutexWatchMs;
    bool served = false;
    while (!served && GetTickCount64() < until && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT)
        served = NameServed(name, 100);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.get(), &code);
    if (code == STILL_ACTIVE)
        TerminateProcess(process.get(), 1);
    if (served)
        report.Fail(check, "it served " + orv::ToUtf8(name) + " while this check held " +
                               orv::ToUtf8(mutexName) +
                               ": a resident that finds the mutex taken must not serve (9.1), or two "
                               "residents answer one user's hosts");
    else
        report.Pass(check, "it did not serve while this check held the mutex (" +
                               (code == STILL_ACTIVE ? "still running after " + Number(kMutexWatchMs) + " ms"
                                                     : "exited with code " + Number(code)) +
                               ")");
}

void ProbeHandOffSafety(const std::wstring& name, HANDLE process, Report& report)
{
    const DWORD self = GetCurrentProcessId();
    {
        // The line and the pipe's name both say the helper, and the helper serves the pipe: only the
        // instance's client tells that the line lies.
        Helper helper(0);
        if (!helper.ready())
            report.Info("pid not the client's", "the helper process could not serve a pipe; not probed");
        else
            HandOffDeclined("pid not the client's",
                            Ask(name, orv::ServeLine(helper.name(), helper.pid()), process),
                            "the line's pid must be the hand-off's client (9.5), or any process of the "
                            "logon makes the resident serve a session in another host's name",
                            report);
    }
    {
        Helper helper(self);
        if (!helper.ready())
            report.Info("another server", "the helper process could not serve a pipe; not probed");
        else
            HandOffDeclined("another server", Ask(name, orv::ServeLine(helper.name(), self), process),
                            "the private pipe's server must be the line's pid (9.5), or another process of "
                            "the logon takes the host's session",
                            report);
    }
    {
        // A name no pipe has: an "accept" there was written before the pipe was opened and checked.
        std::wstring missing = NewPrivateName(self);
        HandOffDeclined("accept before open", Ask(name, orv::ServeLine(missing, self), process),
                        "\"accept\" only once the private pipe is opened and its server checked (9.5)",
                        report);
    }
    {
        // The LF comes in the same write as the excess, so a reader that looks for it first sees a line.
        std::string line = "serve\t" + std::string(orv::kHandOffLineLimit, 'x') + "\n";
        Answer answer = Ask(name, line, process);
        if (answer.end == orv::LineEnd::Line && answer.line == "decline\ttoo-long")
            report.Pass("4 KiB bound", AnswerText(answer) + " for a line of " + std::to_string(line.size()) +
                                           " bytes whose LF came with the excess");
        else
            report.Fail("4 KiB bound", AnswerText(answer) + " for a line of " + std::to_string(line.size()) +
                                           " bytes whose LF came with the excess; a resident reads at most "
                                           "4 KiB for the line and declines the rest \"too-long\" (9.5)");
    }
}

void ProbeSessionBound(const std::wstring& name, DWORD pid, HANDLE process, Report& report)
{
    const std::string check = "sessions bound";
    // Every accepted session stays open, its request never sent, until the resident declines one.
    std::vector<std::unique_ptr<PrivatePipe>> open;
    Answer last;
    while (open.size() < size_t(kMostSessionsProbed))
    {
        auto privatePipe = std::make_unique<PrivatePipe>();
        if (!privatePipe->ok())
        {
            report.Info(check, "this check could not make a private pipe; not probed");
            return;
        }
        last = Ask(name, orv::ServeLine(privatePipe->name(), GetCurrentProcessId()), process);
        if (!Accepted(last))
            break;
        AllowSetForegroundWindow(pid);
        if (privatePipe->AwaitClient(process, orv::kResidentConnectMs) != pid)
            break;
        open.push_back(std::move(privatePipe));
    }
    if (open.size() >= size_t(kMostSessionsProbed))
        report.Fail(check, "accepted " + std::to_string(open.size()) +
                               " sessions at once and declined none; a resident bounds its sessions and "
                               "declines further hand-offs \"busy\" (9.6), or any process of the logon "
                               "makes it spend a thread and a window per hand-off without end");
    else
        report.Pass(check, AnswerText(last) + " after " + std::to_string(open.size()) +
                               " sessions accepted and left open");
}

std::optional<int> PipeServerFromCommandLine()
{
    int count = 0;
    orv::UniqueLocalMem<wchar_t*> words(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!words || count != 5 || std::wstring(words.get()[1]) != L"--serve-pipe")
        return std::nullopt;
    auto number = [&](int i) { return DWORD(std::wcstoul(words.get()[i], nullptr, 10)); };
    DWORD namePid = number(2);
    std::wstring name =
        orv::FormatPipeName(namePid ? namePid : GetCurrentProcessId(), number(3), LONG(number(4)));
    orv::UniqueFile pipe(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                          PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 4, 4096, 4096, 0,
                                          nullptr));
    if (!pipe)
        return 1;
    Sleep(kHelperServesMs);
    return 0;
}

} // namespace conformance
