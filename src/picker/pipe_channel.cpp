// Overlapped pipe I/O. Each direction has its own OVERLAPPED and event, so a setter called from a
// sink can write while the loop's read is outstanding.
#include "picker/pipe_channel.h"

#include <climits>

namespace orv
{

PipeChannel::PipeChannel()
    : readEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), writeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    // Without its events the channel can do nothing: it starts broken and every write is refused.
    broken_ = !readEvent_ || !writeEvent_;
    readOverlapped_.hEvent = readEvent_.get();
    writeOverlapped_.hEvent = writeEvent_.get();
}

PipeChannel::~PipeChannel()
{
    CloseChannel();
}

void PipeChannel::Adopt(HANDLE pipeHandle) noexcept
{
    pipe_.reset(pipeHandle);
}

bool PipeChannel::Write(std::string_view bytes) noexcept
{
    if (broken_ || !pipe_)
        return false;
    // The platform takes a 32-bit count; a larger batch goes in several writes.
    while (true)
    {
        DWORD piece = DWORD(bytes.size() > DWORD(INT_MAX) ? DWORD(INT_MAX) : bytes.size());
        ResetEvent(writeEvent_.get());
        if (!WriteFile(pipe_.get(), bytes.data(), piece, nullptr, &writeOverlapped_) &&
            GetLastError() != ERROR_IO_PENDING)
        {
            broken_ = true;
            return false;
        }
        DWORD written = 0;
        if (!GetOverlappedResult(pipe_.get(), &writeOverlapped_, &written, TRUE))
        {
            broken_ = true;
            return false;
        }
        bytes.remove_prefix(piece);
        if (bytes.empty())
            return true;
    }
}

void PipeChannel::StartRead() noexcept
{
    if (readPending_ || broken_ || !pipe_)
        return;
    ResetEvent(readEvent_.get());
    if (!ReadFile(pipe_.get(), chunk_, kChunkBytes, nullptr, &readOverlapped_) && GetLastError() != ERROR_IO_PENDING)
    {
        broken_ = true;
        return;
    }
    readPending_ = true;
}

void PipeChannel::FinishRead()
{
    readPending_ = false;
    DWORD count = 0;
    if (!GetOverlappedResult(pipe_.get(), &readOverlapped_, &count, FALSE))
    {
        broken_ = true;
        return;
    }
    receiveBuffer_.Append(std::string_view(chunk_, count));
}

void PipeChannel::CloseChannel() noexcept
{
    if (pipe_)
    {
        CancelIoEx(pipe_.get(), nullptr);
        if (readPending_)
        {
            // The read still targets chunk_ and readOverlapped_ until the cancellation completes.
            DWORD ignored = 0;
            GetOverlappedResult(pipe_.get(), &readOverlapped_, &ignored, TRUE);
            readPending_ = false;
        }
        pipe_.reset();
    }
    readEvent_.reset();
    writeEvent_.reset();
    receiveBuffer_.Clear();
}

} // namespace orv
