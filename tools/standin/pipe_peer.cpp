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
        if (WaitPumping({readEvent_.get()}, deadline) < 0)
            return Result::TimedOut;
        ReadSignalled();
    }
}

void PipePeer::StopReading()
{
    if (!readPending_)
        return;
    FinishRead(orv::DrainIo(pipe_.get(), readOverlapped_));
}

void PipePeer::Close()
{
    if (!ClosePipe())
        return;
    received_.Clear();
    inbox_.clear();
}

void PipePeer::FinishRead(const orv::IoResult& read)
{
    readPending_ = false;
    if (!read.ok())
    {
        // A cancelled read lost nothing; any other failure is the other end going away.
        if (read.error != ERROR_OPERATION_ABORTED)
            broken_ = true;
        return;
    }
    TakeIn(read.bytes);
}

void PipePeer::Arrived(const orv::PickerMessage& message)
{
    transcript_.Line(WireForm(message));
}

} // namespace standin
