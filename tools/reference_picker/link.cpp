/*
 * Sends encoded picker messages and passes the bytes of a finished read to TakeIn; a failed read
 * marks the pipe broken.
 */
#include "link.h"

namespace reference
{

Link::~Link()
{
    Close();
}

bool Link::Send(const orv::PickerMessage& message)
{
    return WriteAll(orv::EncodeMessage(message));
}

void Link::Adopt(orv::UniqueFile pipe)
{
    Close();
    AdoptPipe(std::move(pipe));
}

void Link::Collect()
{
    // A waiting write can already have collected this read through ReadSignalled.
    if (!readPending_)
        return;
    orv::IoResult read = orv::CompletedIo(pipe_.get(), readOverlapped_);
    if (read.outcome == orv::IoOutcome::Pending)
        return;
    readPending_ = false;
    if (!read.ok())
    {
        broken_ = true;
        return;
    }
    TakeIn(read.bytes);
}

void Link::Close()
{
    if (ClosePipe())
        broken_ = true;
}

} // namespace reference
