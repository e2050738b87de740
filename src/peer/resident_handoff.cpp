// The hand-off runs before the Show's first message and bounds every wait: a resident that is
// silent, slow or hostile costs this Show at most the deadlines below, and then the start path.
#include "peer/resident_handoff.h"

#include "base/elevation.h"
#include "base/log.h"
#include "peer/candidates.h"
#include "peer/private_pipe.h"
#include "peer/resident_trust.h"
#include "text/utf.h"
#include "wire/overlapped_io.h"
#include "wire/resident_pipe.h"

#include <atomic>
#include <string>

namespace orv
{

// Tries to pass a Show to a resident that already runs; false sends the caller to the start path.
// HandOff keeps a fixed order: elevation and recent failure, opening the resident's pipe, judging
// its server, making the private pipe, the "serve" line and its answer, and last the check of who
// connected. Only then does the channel receive the private pipe. Failures laid to the resident go
// into a process-wide time stamp that SkipActive reads. ProbeResident shares the opening and the
// judging, but sends nothing and leaves the stamp alone.
ResidentClockFn ResidentClock = GetTickCount64;

namespace
{

// 0: no failure remembered; otherwise the clock's value at the failure, plus one.
std::atomic<ULONGLONG> residentFailedAt{0};

// The stamp is loaded once, so the test and the subtraction see the same value even if another
// thread stores a new one. A failure at clock 5000 is stored as 5001: at 12000 agoMs is 7000 and
// the resident is skipped, at 15000 it is 10000 and the resident is asked again.
bool SkipActive(ULONGLONG& agoMs)
{
    ULONGLONG failed = residentFailedAt.load();
    if (failed == 0)
        return false;
    agoMs = ResidentClock() - (failed - 1);
    return agoMs < kResidentSkipMs;
}

enum class Answer
{
    Accept,
    Decline,
    Silent,  // nothing whole within the deadline
    Broken,  // the pipe broke or a read failed
    TooLong, // more than a line's limit without LF
    Unknown, // a line that is neither answer
};

// Writes the line and reads the answer, both within one deadline.
[[nodiscard]] Answer Ask(HANDLE pipe, HANDLE process, const std::string& line, std::string& word)
{
    // The write and the read share this time: a write that takes 200 ms leaves the answer 300 of
    // the 500.
    ULONGLONG deadline = GetTickCount64() + kResidentAnswerMs;
    // WriteBefore does not say why it failed, so the clock decides: past the deadline it counts as
    // silence, before it as a break, which includes the resident's exit.
    if (!WriteBefore(pipe, line, deadline, process))
        return GetTickCount64() >= deadline ? Answer::Silent : Answer::Broken;
    std::string received;
    switch (ReadLineBefore(pipe, received, deadline, process))
    {
    case LineEnd::Line:
        break;
    case LineEnd::Timeout:
        return Answer::Silent;
    case LineEnd::Broken:
        return Answer::Broken;
    case LineEnd::TooLong:
        return Answer::TooLong;
    }
    std::string_view answerLine(received);
    // ReadLineBefore cuts only the LF, so an answer ending in CR LF is accepted here as well.
    if (!answerLine.empty() && answerLine.back() == '\r')
        answerLine.remove_suffix(1);
    PickerMessage answer = DecodeMessage(answerLine);
    // "accept" has to stand alone; with further fields after it the answer falls through to
    // Unknown.
    if (answer.size() == 1 && answer[0] == "accept")
        return Answer::Accept;
    if (answer[0] == "decline")
    {
        // The word comes from another program and ends up in the log, so its length is capped.
        word = answer.size() > 1 ? answer[1].substr(0, 64) : std::string();
        return Answer::Decline;
    }
    return Answer::Unknown;
}

std::string AnswerText(Answer answer)
{
    switch (answer)
    {
    case Answer::Silent:
        return "no answer within " + DurationText(kResidentAnswerMs);
    case Answer::Broken:
        return "the hand-off broke";
    case Answer::TooLong:
        return "an over-long answer";
    case Answer::Unknown:
        return "an unknown answer";
    // HandOff deals with Accept and Decline before it asks for a text.
    default:
        return "?";
    }
}

// The checks on the pipe's server; `why` in words for the log and the settings command.
[[nodiscard]] ResidentVerdict JudgePipeServer(HANDLE pipe, PipeServerFacts& facts, std::string& why)
{
    ResidentFacts judged = GatherResidentFacts(pipe, FindFileManager(), facts);
    ResidentVerdict verdict = JudgeResident(judged);
    why = ResidentVerdictText(verdict);
    // GatherResidentFacts uses this field for its own process's token too, so the added text may
    // concern the host and not the resident.
    if (judged.serverQueryFailure)
        why += std::string(": ") + judged.serverQueryFailure;
    return verdict;
}

// A resident that failed a check or a deadline: this process asks none for a while.
#define ORV_MISS(...)                                                                                        \
    do                                                                                                       \
    {                                                                                                        \
        RememberResidentFailure();                                                                           \
        WriteLog(__VA_ARGS__);                                                                               \
        return false;                                                                                        \
    } while (false)

[[nodiscard]] bool HandOff(PipeChannel& channel, ResidentServer& server)
{
    // An elevated host must not let a program of the user choose what serves it.
    if (IsElevatedProcess())
    {
        WriteLog("resident: not asked by an elevated program; starting the file manager");
        return false;
    }
    ULONGLONG agoMs = 0;
    if (SkipActive(agoMs))
    {
        WriteLog("resident: skipped, one failed %llu ms ago; starting the file manager", agoMs);
        return false;
    }
    std::wstring name = OwnResidentPipeName();
    if (name.empty())
    {
        WriteLog("resident: own token unreadable; starting the file manager");
        return false;
    }
    DWORD error = 0;
    UniqueFile pipe = OpenResidentPipe(name, kResidentOpenMs, error);
    if (!pipe)
    {
        // No pipe of that name means no resident, which is not remembered as a failure: one that
        // starts a moment later is found by the next Show.
        if (error == ERROR_FILE_NOT_FOUND)
        {
            WriteLog("resident: none runs; starting the file manager");
            return false;
        }
        if (error == ERROR_PIPE_BUSY)
            ORV_MISS("resident: no free instance within %lu ms; starting the file manager", kResidentOpenMs);
        ORV_MISS("resident: its pipe did not open (error %lu); starting the file manager", error);
    }

    PipeServerFacts facts;
    std::string why;
    // Judged before anything is written, since the "serve" line tells the other side the private
    // pipe's name.
    if (JudgePipeServer(pipe.get(), facts, why) != ResidentVerdict::Trusted)
        ORV_MISS("resident: %lu refused: %s; starting the file manager",
                 static_cast<unsigned long>(facts.pid), why.c_str());

    std::wstring privateName;
    // The pipe must exist before its name is sent, because the resident may connect as soon as it
    // has read the line. A failure here is this process's own, so it does not start the skip.
    UniqueFile privatePipe = CreatePrivatePipe(privateName);
    if (!privatePipe)
    {
        WriteLog("resident: private pipe not made (error %lu); starting the file manager", GetLastError());
        return false;
    }
    std::string word;
    Answer answer = Ask(pipe.get(), facts.process.get(), ServeLine(privateName, GetCurrentProcessId()), word);
    // Nothing more passes over the resident's pipe, so it is closed before the wait on the private
    // one, which can take two seconds.
    pipe.reset();
    if (answer == Answer::Decline)
        ORV_MISS("resident: %lu declined (%s); starting the file manager",
                 static_cast<unsigned long>(facts.pid), LoggableText(word).c_str());
    if (answer != Answer::Accept)
        ORV_MISS("resident: %lu did not accept: %s; starting the file manager",
                 static_cast<unsigned long>(facts.pid), AnswerText(answer).c_str());

    // Lets the resident bring its window to the front, which Windows usually denies a background
    // process. Done before the wait, so that the permission is there once the resident begins to
    // serve.
    AllowSetForegroundWindow(facts.pid);
    server.pid = facts.pid;
    // The wait below watches this handle, so a resident that exits ends it early. Holding the
    // handle also keeps the process id from being reused, so an equal client id means the same
    // process.
    server.process = std::move(facts.process);
    DWORD client = AwaitClientWithin(privatePipe.get(), server.process.get(), kResidentConnectMs);
    if (client == 0 || client != server.pid)
    {
        server.process.reset();
        ORV_MISS(
            "resident: %lu accepted, but its connection to the private pipe did not come from it within %s; "
            "starting the file manager",
            static_cast<unsigned long>(server.pid), DurationText(kResidentConnectMs).c_str());
    }
    WriteLog("resident: %lu serves this Show", static_cast<unsigned long>(server.pid));
    // The channel takes ownership only here, after the last check, so every earlier return leaves
    // it untouched.
    channel.Adopt(privatePipe.release());
    return true;
}

} // namespace

UniqueFile OpenResidentPipe(const std::wstring& name, DWORD waitMs, DWORD& error)
{
    // Without SECURITY_SQOS_PRESENT the identification level would be ignored and the server could
    // impersonate this host.
    constexpr DWORD kFlags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    ULONGLONG deadline = GetTickCount64() + waitMs;
    for (;;)
    {
        // GENERIC_WRITE would also request FILE_APPEND_DATA, which on a pipe is the right to
        // create instances; an access list that withholds it would then fail the open.
        UniqueFile pipe(CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING,
                                    kFlags, nullptr));
        error = pipe ? 0 : GetLastError();
        if (error != ERROR_PIPE_BUSY)
            return pipe;
        ULONGLONG now = GetTickCount64();
        // Returns with `error` still ERROR_PIPE_BUSY, which HandOff logs as no free instance. It
        // also keeps the time-out below above 0, which WaitNamedPipeW would take as the server's
        // default. Another client may grab the freed instance first, hence the loop.
        if (now >= deadline)
            return pipe;
        // Bounded by its time-out; a free instance ends it early.
        if (!WaitNamedPipeW(name.c_str(), DWORD(deadline - now)) && GetLastError() != ERROR_PIPE_BUSY &&
            GetLastError() != ERROR_SEM_TIMEOUT)
            return pipe;
    }
}

bool WriteBefore(HANDLE pipe, std::string_view bytes, ULONGLONG deadline, HANDLE process)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event)
        return false;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    IoResult written = AwaitStartedUntil(
        pipe, overlapped, WriteFile(pipe, bytes.data(), DWORD(bytes.size()), nullptr, &overlapped), deadline,
        process);
    // A partial write counts as a failure, since the reader would get a line without its end.
    return written.ok() && written.bytes == bytes.size();
}

LineEnd ReadLineBefore(HANDLE pipe, std::string& line, ULONGLONG deadline, HANDLE process)
{
    line.clear();
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event)
        return LineEnd::Broken;
    char chunk[512];
    for (;;)
    {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event.get();
        ResetEvent(event.get());
        IoResult read = AwaitStartedUntil(
            pipe, overlapped, ReadFile(pipe, chunk, sizeof chunk, nullptr, &overlapped), deadline, process);
        if (!read.ok())
            return GetTickCount64() >= deadline ? LineEnd::Timeout : LineEnd::Broken;
        line.append(chunk, read.bytes);
        size_t end = line.find('\n');
        if (end == std::string::npos)
        {
            // A text of exactly the limit reads on, because its LF may be the next byte.
            if (line.size() > kHandOffLineLimit)
                return LineEnd::TooLong;
            continue;
        }
        // One chunk can bring both the excess and the LF, so a finished line is measured too.
        if (end > kHandOffLineLimit)
            return LineEnd::TooLong;
        // Bytes after the LF are dropped, so this suits an exchange of one line, not a stream of
        // them.
        line.resize(end);
        return LineEnd::Line;
    }
}

void RememberResidentFailure() noexcept
{
    // The added one keeps a failure at clock value 0 apart from "none remembered".
    residentFailedAt.store(ResidentClock() + 1);
}

void ForgetResidentFailure() noexcept
{
    residentFailedAt.store(0);
}

ResidentProbe ProbeResident() noexcept
{
    ResidentProbe probe;
    try
    {
        if (IsElevatedProcess())
        {
            probe.state = ResidentProbe::State::NotAsked;
            return probe;
        }
        std::wstring name = OwnResidentPipeName();
        // An unreadable token leaves `error` at 0, and the state becomes Unreachable. The skip is
        // not consulted, so the probe looks afresh even right after a failure.
        UniqueFile pipe = name.empty() ? UniqueFile() : OpenResidentPipe(name, kResidentOpenMs, probe.error);
        if (!pipe)
        {
            probe.state = probe.error == ERROR_FILE_NOT_FOUND ? ResidentProbe::State::NoneRuns
                                                              : ResidentProbe::State::Unreachable;
            return probe;
        }
        PipeServerFacts facts;
        probe.verdict = JudgePipeServer(pipe.get(), facts, probe.why);
        probe.state = probe.verdict == ResidentVerdict::Trusted ? ResidentProbe::State::WouldServe
                                                                : ResidentProbe::State::Refused;
        // Filled in for a refused resident too, so that a report can name what was refused.
        probe.pid = facts.pid;
        probe.image = facts.image;
        probe.session = facts.token.session;
    }
    catch (...)
    {
        probe.state = ResidentProbe::State::Unreachable;
    }
    return probe;
}

bool HandOffToResident(PipeChannel& channel, ResidentServer& server) noexcept
{
    // Drops whatever an earlier session left in `server`, closing its process handle.
    server = ResidentServer();
    try
    {
        return HandOff(channel, server);
    }
    catch (...)
    {
        // HandOff may already have moved the process handle into `server`; the reset closes it.
        server = ResidentServer();
        return false;
    }
}

} // namespace orv
