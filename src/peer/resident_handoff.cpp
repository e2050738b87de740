// The hand-off runs before the Show's first message and bounds every wait: a resident that is
// silent, slow or hostile costs this Show at most the deadlines below, and then the start path.
#include "peer/resident_handoff.h"

#include "base/elevation.h"
#include "base/log.h"
#include "peer/launch.h"
#include "peer/resident_trust.h"
#include "text/utf.h"
#include "wire/resident_pipe.h"

#include <atomic>
#include <string>

namespace orv
{

ResidentClockFn ResidentClock = GetTickCount64;

namespace
{

// 0: no failure remembered; otherwise the clock's value at the failure, plus one.
std::atomic<ULONGLONG> residentFailedAt{0};

bool SkipActive(ULONGLONG& agoMs)
{
    ULONGLONG failed = residentFailedAt.load();
    if (failed == 0)
        return false;
    agoMs = ResidentClock() - (failed - 1);
    return agoMs < kResidentSkipMs;
}

// Waits for one overlapped operation on `file` until `deadline` (GetTickCount64 time), ending early
// when `process` ends; at the deadline the operation is cancelled and its completion awaited, so
// nothing still writes into `overlapped` afterwards. True when it completed with success.
bool FinishIo(HANDLE file, OVERLAPPED& overlapped, bool started, HANDLE process, ULONGLONG deadline,
              DWORD& count)
{
    count = 0;
    if (!started)
        return false;
    HANDLE handles[] = {overlapped.hEvent, process};
    ULONGLONG now = GetTickCount64();
    DWORD wait = now >= deadline ? 0 : DWORD(deadline - now);
    DWORD woke = WaitForMultipleObjects(process ? 2 : 1, handles, FALSE, wait);
    if (woke == WAIT_OBJECT_0)
        return GetOverlappedResult(file, &overlapped, &count, FALSE) != FALSE;
    CancelIoEx(file, &overlapped);
    GetOverlappedResult(file, &overlapped, &count, TRUE);
    return false;
}

bool Started(BOOL result)
{
    return result || GetLastError() == ERROR_IO_PENDING;
}

// The resident's pipe, opened so that its server may identify this host but not act as it.
UniqueFile OpenResidentPipe(const std::wstring& name, DWORD& error)
{
    constexpr DWORD kFlags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    ULONGLONG deadline = GetTickCount64() + kResidentOpenMs;
    for (;;)
    {
        UniqueFile pipe(CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING,
                                    kFlags, nullptr));
        error = pipe ? 0 : GetLastError();
        if (error != ERROR_PIPE_BUSY)
            return pipe;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return pipe;
        // Bounded by its time-out; a free instance ends it early.
        if (!WaitNamedPipeW(name.c_str(), DWORD(deadline - now)) && GetLastError() != ERROR_PIPE_BUSY &&
            GetLastError() != ERROR_SEM_TIMEOUT)
            return pipe;
    }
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
Answer Ask(HANDLE pipe, HANDLE process, const std::string& line, std::string& word)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event)
        return Answer::Broken;
    ULONGLONG deadline = GetTickCount64() + kResidentAnswerMs;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    DWORD count = 0;
    bool written = FinishIo(pipe, overlapped,
                            Started(WriteFile(pipe, line.data(), DWORD(line.size()), nullptr, &overlapped)),
                            process, deadline, count);
    if (!written || count != line.size())
        return GetTickCount64() >= deadline ? Answer::Silent : Answer::Broken;
    std::string received;
    char chunk[512];
    for (;;)
    {
        overlapped = {};
        overlapped.hEvent = event.get();
        ResetEvent(event.get());
        bool read =
            FinishIo(pipe, overlapped, Started(ReadFile(pipe, chunk, sizeof chunk, nullptr, &overlapped)),
                     process, deadline, count);
        if (!read)
            return GetTickCount64() >= deadline ? Answer::Silent : Answer::Broken;
        received.append(chunk, count);
        size_t end = received.find('\n');
        if (end == std::string::npos)
        {
            if (received.size() > kHandOffLineLimit)
                return Answer::TooLong;
            continue;
        }
        if (end > kHandOffLineLimit)
            return Answer::TooLong;
        std::string_view line(received.data(), end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        PickerMessage answer = DecodeMessage(line);
        if (answer.size() == 1 && answer[0] == "accept")
            return Answer::Accept;
        if (answer[0] == "decline")
        {
            word = answer.size() > 1 ? answer[1].substr(0, 64) : std::string();
            return Answer::Decline;
        }
        return Answer::Unknown;
    }
}

// The private pipe's client must be the resident itself.
bool AwaitResidentClient(HANDLE pipe, const ResidentServer& server)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event)
        return false;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    BOOL connected = ConnectNamedPipe(pipe, &overlapped);
    if (!connected && GetLastError() != ERROR_PIPE_CONNECTED)
    {
        DWORD count = 0;
        if (!FinishIo(pipe, overlapped, GetLastError() == ERROR_IO_PENDING, server.process.get(),
                      GetTickCount64() + kResidentConnectMs, count))
            return false;
    }
    return ClientIs(pipe, server.pid);
}

const char* AnswerText(Answer answer)
{
    switch (answer)
    {
    case Answer::Silent:
        return "no answer within 500 ms";
    case Answer::Broken:
        return "the hand-off broke";
    case Answer::TooLong:
        return "an over-long answer";
    case Answer::Unknown:
        return "an unknown answer";
    default:
        return "?";
    }
}

// The checks on the pipe's server; `why` in words for the log and the settings command.
ResidentVerdict Judge(HANDLE pipe, PipeServerFacts& facts, std::string& why)
{
    ResidentFacts judged = GatherResidentFacts(pipe, FindFileManager(), facts);
    ResidentVerdict verdict = JudgeResident(judged);
    why = ResidentVerdictText(verdict);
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

bool HandOff(PipeChannel& channel, ResidentServer& server)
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
    UniqueFile pipe = OpenResidentPipe(name, error);
    if (!pipe)
    {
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
    if (Judge(pipe.get(), facts, why) != ResidentVerdict::Trusted)
        ORV_MISS("resident: %lu refused: %s; starting the file manager",
                 static_cast<unsigned long>(facts.pid), why.c_str());

    std::wstring privateName;
    UniqueFile privatePipe = CreatePrivatePipe(privateName);
    if (!privatePipe)
    {
        WriteLog("resident: private pipe not made (error %lu); starting the file manager", GetLastError());
        return false;
    }
    std::string word;
    Answer answer = Ask(pipe.get(), facts.process.get(), ServeLine(privateName, GetCurrentProcessId()), word);
    pipe.reset();
    if (answer == Answer::Decline)
        ORV_MISS("resident: %lu declined (%s); starting the file manager",
                 static_cast<unsigned long>(facts.pid), LoggableText(word).c_str());
    if (answer != Answer::Accept)
        ORV_MISS("resident: %lu did not accept: %s; starting the file manager",
                 static_cast<unsigned long>(facts.pid), AnswerText(answer));

    AllowSetForegroundWindow(facts.pid);
    server.pid = facts.pid;
    server.process = std::move(facts.process);
    if (!AwaitResidentClient(privatePipe.get(), server))
    {
        server.process.reset();
        ORV_MISS("resident: %lu accepted, but %s; starting the file manager",
                 static_cast<unsigned long>(server.pid),
                 "its connection to the private pipe did not come from it within 2 s");
    }
    WriteLog("resident: %lu serves this Show", static_cast<unsigned long>(server.pid));
    channel.Adopt(privatePipe.release());
    return true;
}

} // namespace

void RememberResidentFailure() noexcept
{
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
        UniqueFile pipe = name.empty() ? UniqueFile() : OpenResidentPipe(name, probe.error);
        if (!pipe)
        {
            probe.state = probe.error == ERROR_FILE_NOT_FOUND ? ResidentProbe::State::NoneRuns
                                                              : ResidentProbe::State::Unreachable;
            return probe;
        }
        PipeServerFacts facts;
        probe.verdict = Judge(pipe.get(), facts, probe.why);
        probe.state = probe.verdict == ResidentVerdict::Trusted ? ResidentProbe::State::WouldServe
                                                                : ResidentProbe::State::Refused;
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
    server = ResidentServer();
    try
    {
        return HandOff(channel, server);
    }
    catch (...)
    {
        server = ResidentServer();
        return false;
    }
}

} // namespace orv
