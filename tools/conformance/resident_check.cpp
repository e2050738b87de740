// Each check states what the library relies on and what a host gets when it is not met. The
// hand-offs are made as the library makes them (its trust decision, its private pipe, its line and
// deadlines); the bad ones are what a faulty or hostile host may send.
#include "resident_check.h"

#include "conversation.h"
#include "report.h"
#include "resident_access.h"
#include "resident_probe.h"
#include "resident_safety.h"
#include "wire_rules.h"

#include "base/elevation.h"
#include "peer/private_pipe.h"
#include "peer/resident_handoff.h"
#include "peer/resident_trust.h"
#include "picker/picker_run.h"
#include "text/path_text.h"
#include "text/utf.h"
#include "wire/overlapped_io.h"
#include "wire/resident_pipe.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace conformance
{
namespace
{

// The program may take as long to make its pipe after its start as a started file manager has to
// connect, and a session as long to send "ready" as the library waits.
constexpr DWORD kNameLimitMs = orv::kConnectLimitMs;
constexpr ULONGLONG kReadyLimitMs = orv::PickerRun::kResidentReadyLimitMs;
// How long a session is given to answer by itself before the check closes it, as a host would.
constexpr DWORD kHoldMs = 3000;
constexpr DWORD kProbeMs = 5000;
constexpr DWORD kShutdownMs = 8000;

std::string Ms(ULONGLONG ms)
{
    return std::to_string(ms) + " ms";
}

std::string Number(DWORD value)
{
    return std::to_string(value);
}

// One hand-off as the library makes it, up to the private pipe's client.
struct HandOff
{
    orv::UniqueFile resident;
    PrivatePipe privatePipe;
    std::string answer;
    orv::LineEnd answerEnd = orv::LineEnd::Timeout;
    ULONGLONG answerMs = 0;
    // Stays 0 unless the answer was "accept" and somebody opened the private pipe in time.
    DWORD clientPid = 0;
};

class ResidentCheck
{
  public:
    ResidentCheck(const std::wstring& exe, const std::wstring& extra, const Settings& settings,
                  Report& report)
        : exe_(exe), extra_(extra), settings_(settings), report_(report), name_(orv::OwnResidentPipeName())
    {
    }

    void Run()
    {
        if (name_.empty())
        {
            report_.Fail("name", "this process's token cannot be read, so the resident's name is unknown");
            return;
        }
        report_.Info("name", orv::ToUtf8(name_));
        if (orv::IsElevatedProcess())
            report_.Info("elevated", "this process is elevated: a host like it never uses a resident (start "
                                     "the check through orv_limited.exe); the checks go on");
        if (NameServed(name_, 0))
        {
            report_.Fail("start", "the name is served already, before the program was started: stop the "
                                  "resident that runs");
            return;
        }
        ProbeMutexHeld(exe_, CommandLine(), name_, report_);
        if (!Start() || !AwaitName() || !Facts())
        {
            Stop();
            return;
        }
        bool served = Session();
        served = StillServed("after \"close\"") && served;
        if (served)
            TwoAtOnce() && StillServed("after two sessions at once");
        BadHandOff("unknown version", orv::EncodeMessage({"serve", "2", "x", Number(GetCurrentProcessId())}));
        std::string half = orv::ServeLine(L"\\\\.\\pipe\\orvpicker-1-2-3", GetCurrentProcessId());
        half.resize(half.size() / 2);
        BadHandOff("closed half-way", half, true);
        // Bytes of every value but LF, so no line ever ends.
        std::string garbage(orv::kHandOffLineLimit, '\0');
        for (size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = char(i % 255 == '\n' ? 0xFF : i % 255);
        BadHandOff("4 KiB of garbage", garbage);
        ForeignName();
        ProbeHandOffSafety(name_, process_.get(), report_);
        ProbeSessionBound(name_, pid_, process_.get(), report_);
        StillServed("the safety probes");
        BadHandOff("its own name", orv::ServeLine(name_, GetCurrentProcessId()));
        Stop();
    }

  private:
    std::wstring CommandLine() const { return L"\"" + exe_ + L"\"" + (extra_.empty() ? L"" : L" " + extra_); }

    bool Start()
    {
        std::wstring line = CommandLine();
        report_.Info("started as", orv::ToUtf8(line));
        std::wstring folder = orv::DirectoryOf(exe_);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(exe_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        {
            report_.Fail("start", "CreateProcess failed (error " + Number(GetLastError()) + ")");
            return false;
        }
        process_.reset(info.hProcess);
        orv::UniqueHandle thread(info.hThread);
        pid_ = info.dwProcessId;
        startedAt_ = GetTickCount64();
        return true;
    }

    // A wait of 0 ms only looks: a timeout means the process has not ended. The exit code would
    // not do, since a program may itself exit with 259, the value that stands for a running
    // process.
    bool Alive() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

    // Valid only once the process has ended, which each caller establishes first. The text must
    // keep its leading "it ", because Stop cuts three characters off to continue a sentence.
    std::string ExitText() const
    {
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        return "it exited with code " + Number(code);
    }

    bool AwaitName()
    {
        // The name is tried before the process and the clock are looked at, so a name that appears
        // just before the limit still counts.
        while (!NameServed(name_, 100))
        {
            if (!Alive())
            {
                report_.Fail("name", ExitText() + " without serving the name");
                return false;
            }
            if (GetTickCount64() - startedAt_ >= kNameLimitMs)
            {
                report_.Fail("name", "not served within " + Ms(kNameLimitMs) + " of the start");
                return false;
            }
        }
        report_.Pass("name", "served " + Ms(GetTickCount64() - startedAt_) + " after the start");
        return true;
    }

    // The facts the library judges, from a connection that is then used for nothing: a refused
    // resident receives no byte.
    bool Facts()
    {
        DWORD error = 0;
        orv::UniqueFile pipe = orv::OpenResidentPipe(name_, orv::kResidentOpenMs, error);
        if (!pipe)
        {
            report_.Fail("trust",
                         "the name cannot be opened as the library opens it (error " + Number(error) + ")");
            return false;
        }
        orv::PipeServerFacts server;
        orv::ResidentFacts facts = orv::GatherResidentFacts(pipe.get(), exe_, server);
        report_.Info("server", "process " + Number(server.pid) + ", image " + orv::ToUtf8(facts.serverImage));
        report_.Info("server token", "user " + orv::ToUtf8(facts.server.userSid) + ", logon " +
                                         orv::ToUtf8(facts.server.logonSid) + ", integrity 0x" +
                                         Hex(facts.server.integrityRid) + ", session " +
                                         Number(facts.server.session) + ", AppContainer " +
                                         YesNo(facts.server.appContainer) + ", restricted " +
                                         YesNo(facts.server.restricted));
        bool good = true;
        if (server.pid != pid_)
        {
            report_.Fail("server", "the name is served by process " + Number(server.pid) +
                                       ", not by the started program " + Number(pid_));
            good = false;
        }
        orv::ResidentVerdict verdict = orv::JudgeResident(facts);
        if (verdict == orv::ResidentVerdict::Trusted)
            report_.Pass("trust", "the library's checks accept it as the file manager " + orv::ToUtf8(exe_));
        else
        {
            report_.Fail("trust", std::string("the library refuses it: ") +
                                      orv::ResidentVerdictText(verdict) +
                                      "; every host starts the file manager instead");
            good = false;
        }
        AccessVerdict access = JudgeAccessList(pipe.get(), facts.server.logonSid);
        report_.Info("access list", access.sddl.empty() ? "(none)" : access.sddl);
        if (access.faults.empty())
            report_.Pass("access list", "the logon SID and SYSTEM only, no label below medium");
        for (const std::string& fault : access.faults)
            report_.Fail("access list", fault);
        return good;
    }

    static std::string Hex(DWORD value)
    {
        char text[16];
        snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
        return text;
    }
    static std::string YesNo(bool value) { return value ? "yes" : "no"; }

    // Writes `line` and reads the answer within the one deadline the library gives both, watching the
    // resident's process as the library does.
    void Ask(HandOff& handOff, const std::string& line)
    {
        ULONGLONG start = GetTickCount64();
        ULONGLONG deadline = start + orv::kResidentAnswerMs;
        if (orv::WriteBefore(handOff.resident.get(), line, deadline, process_.get()))
            handOff.answerEnd =
                orv::ReadLineBefore(handOff.resident.get(), handOff.answer, deadline, process_.get());
        else
            handOff.answerEnd = GetTickCount64() >= deadline ? orv::LineEnd::Timeout : orv::LineEnd::Broken;
        handOff.answerMs = GetTickCount64() - start;
    }

    // Opens the name, writes `line` on a new private pipe's behalf and reads the answer.
    std::unique_ptr<HandOff> Offer(const std::string& line)
    {
        auto handOff = std::make_unique<HandOff>();
        DWORD error = 0;
        handOff->resident = orv::OpenResidentPipe(name_, orv::kResidentOpenMs, error);
        if (!handOff->resident)
            return handOff;
        Ask(*handOff, line);
        return handOff;
    }

    std::unique_ptr<HandOff> Serve()
    {
        auto handOff = std::make_unique<HandOff>();
        DWORD error = 0;
        handOff->resident = orv::OpenResidentPipe(name_, orv::kResidentOpenMs, error);
        if (!handOff->resident || !handOff->privatePipe.ok())
            return handOff;
        Ask(*handOff, orv::ServeLine(handOff->privatePipe.name(), GetCurrentProcessId()));
        if (handOff->answerEnd == orv::LineEnd::Line && handOff->answer == "accept")
        {
            AllowSetForegroundWindow(pid_);
            handOff->clientPid = handOff->privatePipe.AwaitClient(process_.get(), orv::kResidentConnectMs);
        }
        handOff->resident.reset();
        return handOff;
    }

    static std::string AnswerText(const HandOff& handOff)
    {
        return HandOffAnswerText(handOff.answerEnd, handOff.answer, bool(handOff.resident));
    }

    // The hand-off's verdicts up to the private connection; true when the session can begin.
    bool JudgeHandOff(const std::string& check, const HandOff& handOff)
    {
        if (handOff.answerEnd != orv::LineEnd::Line || handOff.answer != "accept")
        {
            report_.Fail(check, AnswerText(handOff) + " within " + Ms(orv::kResidentAnswerMs) +
                                    " of \"serve\" instead of \"accept\"; the host starts the file manager");
            return false;
        }
        report_.Pass(check, "\"accept\" after " + Ms(handOff.answerMs));
        if (handOff.clientPid != pid_)
        {
            report_.Fail(check, handOff.clientPid
                                    ? "the private pipe was opened by process " + Number(handOff.clientPid) +
                                          ", not by the resident " + Number(pid_)
                                    : "the private pipe was not opened within " +
                                          Ms(orv::kResidentConnectMs) + " of \"accept\"");
            return false;
        }
        report_.Pass(check, "the private pipe's client is the resident " + Number(pid_));
        return true;
    }

    // The window of "ready": a new top-level window of the resident, made for this session.
    HWND JudgeWindow(const std::string& check, const std::string& field, const std::set<HWND>& before)
    {
        HWND window = reinterpret_cast<HWND>(uintptr_t(std::strtoull(field.c_str(), nullptr, 10)));
        if (!IsDecimal(field) || !window || !IsWindow(window))
        {
            report_.Fail(check, "\"" + Shown(field) + "\" in \"ready\" is not a window handle in decimal");
            return nullptr;
        }
        DWORD owner = 0;
        DWORD thread = GetWindowThreadProcessId(window, &owner);
        std::vector<std::string> faults;
        if (owner != pid_)
            faults.push_back("it belongs to process " + Number(owner) + ", not to the resident " +
                             Number(pid_));
        if (GetAncestor(window, GA_ROOT) != window)
            faults.push_back("it is not a top-level window");
        if (before.count(window))
            faults.push_back("it existed before the hand-off began: the session needs a window made for it");
        if (HWND ownerWindow = GetWindow(window, GW_OWNER))
        {
            DWORD ownerProcess = 0;
            GetWindowThreadProcessId(ownerWindow, &ownerProcess);
            if (ownerProcess == pid_)
                faults.push_back("it is owned by another window of the resident, which ties every host's "
                                 "input to that window's thread");
        }
        if (size_t others = OtherWindowsOfThread(thread, window))
            faults.push_back("its thread owns " + std::to_string(others) +
                             " other window(s) of the resident; a host's message box owned by it would "
                             "tie the host to all of them");
        if (!faults.empty())
        {
            for (const std::string& fault : faults)
                report_.Fail(check, "the window " + field + ": " + fault);
            return nullptr;
        }
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, kProbeMs, &ignored))
        {
            report_.Fail(check,
                         "the window " + field + " did not answer a sent message within " + Ms(kProbeMs));
            return nullptr;
        }
        report_.Pass(check, "the window " + field +
                                " is a new top-level window of the resident, alone on its "
                                "thread, owned by none of its windows, and answers");
        return window;
    }

    // Called by EnumThreadWindows for each window of the thread. The pair holds the window to
    // leave out and the count: a thread with the session's window, an IME window and a tooltip
    // gives 1. TRUE keeps the enumeration going.
    static BOOL CALLBACK CountWindow(HWND window, LPARAM parameter)
    {
        auto* counting = reinterpret_cast<std::pair<HWND, size_t>*>(parameter);
        wchar_t type[32] = {};
        GetClassNameW(window, type, 32);
        // The system's own input-method windows belong to every thread that has a window.
        if (window != counting->first && wcscmp(type, L"IME") != 0)
            ++counting->second;
        return TRUE;
    }

    static size_t OtherWindowsOfThread(DWORD thread, HWND window)
    {
        std::pair<HWND, size_t> counting(window, 0);
        EnumThreadWindows(thread, CountWindow, reinterpret_cast<LPARAM>(&counting));
        return counting.second;
    }

    // After "ready": the session's answer within the hold, or a close as a host would.
    void Finish(const std::string& check, ResidentSession& session)
    {
        orv::PickerMessage message;
        if (session.AwaitVerb({"ok", "cancel"}, message, GetTickCount64() + kHoldMs))
            report_.Info(check, "answered " + Shown(message[0]) +
                                    (message.size() > 2 ? " " + Shown(message[2]) : ""));
        else if (!session.broken())
            report_.Info(check, "no answer within " + Ms(kHoldMs) + "; closed as a host would");
        if (session.broken())
            report_.Fail(check, "the private pipe broke before \"close\"; a waiting host gets a cancel");
        else
            session.Close();
        for (const std::string& problem : session.problems())
            report_.Fail(check, "framing: " + problem);
    }

    // The library's own session, with the host the options ask for, judged as a started one's.
    bool Session()
    {
        std::set<HWND> before = WindowsOf(pid_);
        std::unique_ptr<HandOff> handOff = Serve();
        if (!JudgeHandOff("hand-off", *handOff))
            return false;
        orv::PipeChannel channel;
        handOff->privatePipe.MoveTo(channel);
        channel.WatchProcess(process_.get());
        Settings settings = settings_;
        settings.resident = true;
        HWND window = nullptr;
        settings.judgeWindow = [&](const std::string& field) {
            window = JudgeWindow("window", field, before);
            if (window)
                sessionWindows_.insert(window);
            return window;
        };
        bool open = Converse(channel, process_.get(), settings, report_);
        if (window && open)
            report_.Pass("session", "from the request to \"close\" on the private pipe");
        return window && open;
    }

    bool TwoAtOnce()
    {
        std::set<HWND> before = WindowsOf(pid_);
        std::unique_ptr<HandOff> first = Serve();
        std::unique_ptr<HandOff> second = Serve();
        if (!JudgeHandOff("two at once", *first) || !JudgeHandOff("two at once", *second))
            return false;
        ResidentSession one(pid_), two(pid_);
        ResidentSession* sessions[2] = {&one, &two};
        first->privatePipe.MoveTo(one.channel());
        second->privatePipe.MoveTo(two.channel());
        ULONGLONG go = GetTickCount64();
        HWND windows[2] = {};
        // An Open dialog of the library without the host's options: two sessions, not a host case.
        Settings plain;
        plain.folder = settings_.folder;
        const std::vector<std::string> writes = LibraryWrites(plain);
        bool good = one.SendRequest(writes) && two.SendRequest(writes);
        for (int i = 0; good && i < 2; ++i)
        {
            orv::PickerMessage message;
            good = sessions[i]->AwaitVerb({"ready"}, message, go + kReadyLimitMs);
            if (good)
                windows[i] = JudgeWindow("two at once", message.size() > 1 ? message[1] : "", before);
            if (windows[i])
                sessionWindows_.insert(windows[i]);
            else
                report_.Fail("two at once", "session " + std::to_string(i + 1) + ": no \"ready\" within " +
                                                Ms(kReadyLimitMs) + " of \"go\" while the other was open");
        }
        good = good && windows[0] && windows[1];
        if (good && windows[0] == windows[1])
        {
            report_.Fail("two at once", "both sessions named the same window");
            good = false;
        }
        for (ResidentSession* session : sessions)
            Finish("two at once", *session);
        if (good)
            report_.Pass("two at once", "two sessions open together, with distinct windows");
        return good;
    }

    // A hand-off a faulty host may make: no "accept", and the resident serves on.
    void BadHandOff(const std::string& check, const std::string& bytes, bool closeHalfWay = false)
    {
        if (!Alive())
        {
            report_.Fail(check, ExitText() + " before it");
            return;
        }
        if (closeHalfWay)
        {
            DWORD error = 0;
            orv::UniqueFile pipe = orv::OpenResidentPipe(name_, orv::kResidentOpenMs, error);
            if (!pipe || !orv::WriteBefore(pipe.get(), bytes, GetTickCount64() + orv::kResidentAnswerMs,
                                           process_.get()))
                report_.Fail(check, "the name could not be opened and written (error " + Number(error) + ")");
        }
        else
        {
            std::unique_ptr<HandOff> handOff = Offer(bytes);
            if (handOff->answerEnd == orv::LineEnd::Line && handOff->answer == "accept")
                report_.Fail(check, "answered \"accept\"");
            else
                report_.Info(check, AnswerText(*handOff) + " after " + Ms(handOff->answerMs));
        }
        StillServed(check);
    }

    // A line naming a pipe whose name carries another process's id, the resident's here: were it
    // opened, any process of the logon could make the resident connect to any process's pipe.
    void ForeignName()
    {
        const std::string check = "another process's pipe";
        std::wstring name =
            orv::FormatPipeName(pid_, GetTickCount(), InterlockedIncrement(&orv::PrivatePipeCounter));
        orv::UniqueFile bait(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                              PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0,
                                              nullptr));
        orv::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        OVERLAPPED connect = {};
        connect.hEvent = event.get();
        if (!bait || !event || ConnectNamedPipe(bait.get(), &connect) || GetLastError() != ERROR_IO_PENDING)
        {
            report_.Fail(check,
                         "the check's own pipe could not be made (error " + Number(GetLastError()) + ")");
            return;
        }
        std::unique_ptr<HandOff> handOff = Offer(orv::ServeLine(name, GetCurrentProcessId()));
        bool opened = orv::CompletedIo(bait.get(), connect).outcome != orv::IoOutcome::Pending;
        if (!opened)
            orv::DrainIo(bait.get(), connect);
        if (handOff->answerEnd == orv::LineEnd::Line && handOff->answer == "accept")
            report_.Fail(check, "answered \"accept\" for a pipe named with process " + Number(pid_) +
                                    "'s id by host " + Number(GetCurrentProcessId()));
        else if (opened)
            report_.Fail(check, "the resident opened a pipe whose name carries process " + Number(pid_) +
                                    "'s id, not the host's " + Number(GetCurrentProcessId()) +
                                    ": check the name before opening it");
        else
            report_.Pass(check, AnswerText(*handOff) + ", and the pipe was not opened");
        StillServed(check);
    }

    // Alive, and a new hand-off of an unknown version is declined in time.
    bool StillServed(const std::string& after)
    {
        std::string check = "still served " + (after.rfind("after", 0) == 0 ? after : "after " + after);
        if (!Alive())
        {
            report_.Fail(check, ExitText());
            return false;
        }
        std::unique_ptr<HandOff> probe = Offer(orv::EncodeMessage(
            {"serve", "999", "\\\\.\\pipe\\orvpicker-probe", Number(GetCurrentProcessId())}));
        if (probe->answerEnd != orv::LineEnd::Line || probe->answer.rfind("decline", 0) != 0)
        {
            report_.Fail(check, "a hand-off of an unknown version got " + AnswerText(*probe) + " within " +
                                    Ms(orv::kResidentAnswerMs) + " instead of \"decline\"");
            return false;
        }
        report_.Pass(check, "the process runs and declines an unknown version in " + Ms(probe->answerMs));
        return true;
    }

    // Asks the program to end as its user would, by WM_CLOSE to its own windows; never to a window a
    // session named, where WM_CLOSE is that session's cancel.
    void Stop()
    {
        if (!process_ || !Alive())
            return;
        for (HWND window : WindowsOf(pid_))
        {
            if (!sessionWindows_.count(window))
                PostMessageW(window, WM_CLOSE, 0, 0);
        }
        ULONGLONG start = GetTickCount64();
        if (WaitForSingleObject(process_.get(), kShutdownMs) == WAIT_OBJECT_0)
            report_.Info("shut down", "ended by WM_CLOSE to its main window after " +
                                          Ms(GetTickCount64() - start) + ", " + ExitText().substr(3));
        else
        {
            TerminateProcess(process_.get(), 1);
            report_.Info("shut down", "still running " + Ms(kShutdownMs) +
                                          " after WM_CLOSE to its main window; terminated");
        }
    }

    std::wstring exe_;
    std::wstring extra_;
    const Settings& settings_;
    Report& report_;
    std::wstring name_;
    // The windows sessions named in "ready", which the shutdown leaves alone.
    std::set<HWND> sessionWindows_;
    // Held open for the whole run, which also keeps Windows from giving pid_ to another process.
    orv::UniqueHandle process_;
    DWORD pid_ = 0;
    ULONGLONG startedAt_ = 0;
};

} // namespace

int CheckResident(const std::wstring& exe, const std::wstring& extra, const Settings& settings)
{
    Report report;
    ResidentCheck(exe, extra, settings, report).Run();
    return report.Finish();
}

} // namespace conformance
