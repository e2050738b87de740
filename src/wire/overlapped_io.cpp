#include "wire/overlapped_io.h"

namespace orv
{

namespace
{

[[nodiscard]] IoResult Drained(HANDLE file, OVERLAPPED& overlapped, IoOutcome why, DWORD error) noexcept
{
    IoResult drained = DrainIo(file, overlapped);
    // It may have completed between the wait and the cancel: then nothing was lost.
    if (drained.ok())
        return drained;
    return {why, 0, error};
}

} // namespace

bool IoStarted(BOOL result) noexcept
{
    return result || GetLastError() == ERROR_IO_PENDING;
}

IoResult AwaitIo(HANDLE file, OVERLAPPED& overlapped, DWORD timeoutMs, HANDLE watched) noexcept
{
    HANDLE waits[] = {overlapped.hEvent, watched};
    DWORD woke = WaitForMultipleObjects(watched ? 2 : 1, waits, FALSE, timeoutMs);
    if (woke == WAIT_OBJECT_0)
    {
        IoResult result = CompletedIo(file, overlapped);
        if (result.outcome != IoOutcome::Pending)
            return result;
        // An event set by someone else: the operation is still outstanding.
        return Drained(file, overlapped, IoOutcome::WaitFailed, ERROR_IO_INCOMPLETE);
    }
    if (woke == WAIT_TIMEOUT)
        return Drained(file, overlapped, IoOutcome::TimedOut, WAIT_TIMEOUT);
    if (woke == WAIT_OBJECT_0 + 1)
        return Drained(file, overlapped, IoOutcome::PeerEnded, 0);
    return Drained(file, overlapped, IoOutcome::WaitFailed, GetLastError());
}

IoResult AwaitIoUntil(HANDLE file, OVERLAPPED& overlapped, ULONGLONG deadline, HANDLE watched) noexcept
{
    ULONGLONG now = GetTickCount64();
    return AwaitIo(file, overlapped, now >= deadline ? 0 : DWORD(deadline - now), watched);
}

IoResult CompletedIo(HANDLE file, OVERLAPPED& overlapped) noexcept
{
    DWORD bytes = 0;
    if (GetOverlappedResult(file, &overlapped, &bytes, FALSE))
        return {IoOutcome::Completed, bytes, 0};
    DWORD error = GetLastError();
    return {error == ERROR_IO_INCOMPLETE ? IoOutcome::Pending : IoOutcome::Failed, bytes, error};
}

IoResult DrainIo(HANDLE file, OVERLAPPED& overlapped) noexcept
{
    CancelIoEx(file, &overlapped);
    DWORD bytes = 0;
    if (GetOverlappedResult(file, &overlapped, &bytes, TRUE))
        return {IoOutcome::Completed, bytes, 0};
    return {IoOutcome::Failed, bytes, GetLastError()};
}

} // namespace orv
