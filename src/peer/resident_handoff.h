// Handing a Show to a file manager that is already running, before anything of the Show is sent:
// discovery, the trust checks, the "serve" line and its answer, and the private pipe's client. Every
// miss leaves nothing open, so the Show takes the start path on a new private pipe.
#pragma once

#include "base/raii.h"
#include "peer/resident_trust.h"
#include "wire/pipe_channel.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace orv
{

inline constexpr DWORD kResidentOpenMs = 250;
inline constexpr DWORD kResidentAnswerMs = 500;
inline constexpr DWORD kResidentConnectMs = 2000;
// After a resident failed a check or a deadline, this process asks none for this long.
inline constexpr ULONGLONG kResidentSkipMs = 10000;

// The clock of the skip; tests move it instead of waiting.
using ResidentClockFn = ULONGLONG(WINAPI*)();
extern ResidentClockFn ResidentClock;

// Remembers, for this process, that a resident failed now.
void RememberResidentFailure() noexcept;
// Forgets it (tests).
void ForgetResidentFailure() noexcept;

// A session a resident accepted: the connected private pipe is in the channel given to the hand-off.
struct ResidentServer
{
    DWORD pid = 0;
    // PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE: what the loop waits on.
    UniqueHandle process;
};

// True when a verified resident took the Show: `channel` holds the private pipe, whose client is
// `server.pid`. False after logging why not; nothing is left open.
[[nodiscard]] bool HandOffToResident(PipeChannel& channel, ResidentServer& server) noexcept;

// The hand-off's steps, each bounded, as HandOffToResident takes them; the conformance command
// takes them one at a time to judge each (the private pipe's client: AwaitClientWithin).

// The resident's pipe, opened so that its server may identify this host but not act as it, waiting
// up to `waitMs` for a free instance. Invalid on failure, with `error` set.
[[nodiscard]] UniqueFile OpenResidentPipe(const std::wstring& name, DWORD waitMs, DWORD& error);

// Writes all of `bytes` before `deadline` (a GetTickCount64 time), giving up early when `process`
// (or null) ends. False when the write failed or was not taken in time.
[[nodiscard]] bool WriteBefore(HANDLE pipe, std::string_view bytes, ULONGLONG deadline,
                               HANDLE process = nullptr);

enum class LineEnd
{
    Line,    // a line, without its LF
    Timeout, // nothing whole before the deadline
    Broken,  // the pipe broke or a read failed
    TooLong, // more than a hand-off line's limit without LF
};
// Reads one hand-off line before `deadline`, giving up early when `process` (or null) ends.
[[nodiscard]] LineEnd ReadLineBefore(HANDLE pipe, std::string& line, ULONGLONG deadline,
                                     HANDLE process = nullptr);

// The resident that would serve this process's next Show, found and judged as Show does but not
// asked: its pipe is opened and closed again, so it sees a client that sent nothing.
struct ResidentProbe
{
    enum class State
    {
        NotAsked, // an elevated program never asks one
        NoneRuns,
        Unreachable, // its pipe exists but did not open; `error` says why
        Refused,     // `verdict` and `why` say why
        WouldServe,
    };
    State state = State::NoneRuns;
    DWORD error = 0;
    DWORD pid = 0;
    std::wstring image;
    DWORD session = 0;
    ResidentVerdict verdict = ResidentVerdict::QueryFailed;
    std::string why;
};
[[nodiscard]] ResidentProbe ProbeResident() noexcept;

} // namespace orv
