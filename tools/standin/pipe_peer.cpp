/*
 * Turns overlapped reads into whole messages for a script to take one at a time. Receive hands out
 * queued messages first, and only then starts a read and waits for it while pumping window
 * messages; FinishRead passes the bytes on, and each message is written to the transcript as it
 * arrives.
 */
#include "pipe_peer.h"

#include "window_pump.h"

namespace standin
{

std::string WireForm(const orv::PickerMessage& message)
{
    std::string wire = orv::EncodeMessage(message);
    wire.pop_back();
    return wire;
}

PipePeer::~PipePeer()
{
    Close();
}

PipePeer::Result PipePeer::Receive(orv::PickerMessage& message, ULONGLONG deadline)
{
    for (;;)
    {
        if (Take(message))
            return Result::Done;
        if (!readPending_ && !StartRead())
            return Result::Broken;
        if (WaitPumping({readEvent_}, deadline) < 0)
            return Result::TimedOut;
        FinishRead(false);
    }
}

void PipePeer::StopReading()
{
    if (!readPending_)
        return;
    // The cancelled read must be waited for, as the system may use its OVERLAPPED until it
    // completes. Bytes that arrived before the cancel are still taken in.
    CancelIoEx(pipe_, &readOverlapped_);
    FinishRead(true);
}

void PipePeer::Close()
{
    if (!ClosePipe())
        return;
    received_.Clear();
    inbox_.clear();
}

void PipePeer::FinishRead(bool wait)
{
    readPending_ = false;
    DWORD count = 0;
    if (!GetOverlappedResult(pipe_, &readOverlapped_, &count, wait ? TRUE : FALSE))
    {
        // A cancelled read lost nothing; any other failure is the other end going away.
        if (GetLastError() != ERROR_OPERATION_ABORTED)
            broken_ = true;
        return;
    }
    TakeIn(count);
}

void PipePeer::Arrived(const orv::PickerMessage& message)
{
    transcript_.Line(WireForm(message));
}

} // namespace standin
