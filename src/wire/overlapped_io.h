// One overlapped operation on a handle, awaited in one place. The OVERLAPPED and the buffer stay the
// kernel's until the operation completes, so whatever gives up on one (a deadline, the peer's end, a
// failed wait, a close) cancels it and waits for the cancellation before either goes away.
#pragma once

#include <windows.h>

namespace orv
{

enum class IoOutcome
{
    Completed,  // done; `bytes` holds the count
    Failed,     // never started, or completed with an error; `error` holds it
    Pending,    // CompletedIo only: not complete yet, still outstanding
    TimedOut,   // the deadline passed first; cancelled and drained
    PeerEnded,  // the watched handle was signalled first; cancelled and drained
    WaitFailed, // the wait itself failed; cancelled and drained
};

struct IoResult
{
    IoOutcome outcome = IoOutcome::Failed;
    DWORD bytes = 0;
    DWORD error = 0;

    [[nodiscard]] bool ok() const noexcept { return outcome == IoOutcome::Completed; }
};

// The BOOL of ReadFile, WriteFile or ConnectNamedPipe on an overlapped handle: true when the
// operation is under way or done (ERROR_PIPE_CONNECTED is not covered: a connect handles it itself).
[[nodiscard]] bool IoStarted(BOOL result) noexcept;

// Waits for the operation whose event is `overlapped.hEvent` for at most `timeoutMs` (INFINITE for no
// limit), ending early when `watched` (a process, or null) is signalled.
[[nodiscard]] IoResult AwaitIo(HANDLE file, OVERLAPPED& overlapped, DWORD timeoutMs,
                               HANDLE watched = nullptr) noexcept;
// The same until `deadline`, a GetTickCount64 time; a deadline already past still takes a completion
// that is there.
[[nodiscard]] IoResult AwaitIoUntil(HANDLE file, OVERLAPPED& overlapped, ULONGLONG deadline,
                                    HANDLE watched = nullptr) noexcept;
// The result of an operation that the caller's own wait saw signalled; never waits, and leaves an
// operation that is not complete outstanding (Pending).
[[nodiscard]] IoResult CompletedIo(HANDLE file, OVERLAPPED& overlapped) noexcept;
// Cancels the operation and waits until it has ended. Completed when it finished before the
// cancellation took, with the bytes it moved.
IoResult DrainIo(HANDLE file, OVERLAPPED& overlapped) noexcept;

// An operation just started (`startResult` is the BOOL its call returned), awaited as AwaitIo does.
[[nodiscard]] inline IoResult AwaitStarted(HANDLE file, OVERLAPPED& overlapped, BOOL startResult,
                                           DWORD timeoutMs = INFINITE, HANDLE watched = nullptr) noexcept
{
    if (!IoStarted(startResult))
        return {IoOutcome::Failed, 0, GetLastError()};
    return AwaitIo(file, overlapped, timeoutMs, watched);
}

// The same until `deadline`, a GetTickCount64 time, as AwaitIoUntil does.
[[nodiscard]] inline IoResult AwaitStartedUntil(HANDLE file, OVERLAPPED& overlapped, BOOL startResult,
                                                ULONGLONG deadline, HANDLE watched = nullptr) noexcept
{
    if (!IoStarted(startResult))
        return {IoOutcome::Failed, 0, GetLastError()};
    return AwaitIoUntil(file, overlapped, deadline, watched);
}

} // namespace orv
