/*
 * Carries picker messages over the pipe: Send encodes and writes one, and Collect finishes the
 * pending overlapped read and passes its byte count to TakeIn.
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

void Link::Adopt(HANDLE pipe)
{
    Close();
    pipe_ = pipe;
    broken_ = false;
}

void Link::Collect()
{
    if (!readPending_)
        return;
    DWORD count = 0;
    if (!GetOverlappedResult(pipe_, &readOverlapped_, &count, FALSE))
    {
        // Not finished yet, so the read stays pending for a later call.
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            return;
        readPending_ = false;
        broken_ = true;
        return;
    }
    readPending_ = false;
    TakeIn(count);
}

void Link::Close()
{
    if (ClosePipe())
        broken_ = true;
}

} // namespace reference
