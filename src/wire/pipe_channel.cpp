// Overlapped pipe I/O. Each direction has its own OVERLAPPED and event, so a setter called from a
// sink can write while the loop's read is outstanding.
#include "wire/pipe_channel.h"

#include "wire/overlapped_io.h"

#include <utility>

namespace orv
{

PipeChannel::PipeChannel()
    : readEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      writeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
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
    do
    {
        std::string_view piece = bytes.substr(0, kWritePieceBytes);
        if (!WritePiece(piece))
        {
            broken_ = true;
            return false;
        }
        bytes.remove_prefix(piece.size());
    } while (!bytes.empty());
    return true;
}

bool PipeChannel::WritePiece(std::string_view piece) noexcept
{
    ResetEvent(writeEvent_.get());
    // A peer that stops reading, or has died, must not freeze the host's thread.
    BOOL started = WriteFile(pipe_.get(), piece.data(), DWORD(piece.size()), nullptr, &writeOverlapped_);
    return AwaitStarted(pipe_.get(), writeOverlapped_, started, writeDeadlineMs, peerProcess_).ok();
}

void PipeChannel::StartRead() noexcept
{
    if (readPending_ || broken_ || !pipe_)
        return;
    ResetEvent(readEvent_.get());
    if (!ReadFile(pipe_.get(), chunk_, kChunkBytes, nullptr, &readOverlapped_) &&
        GetLastError() != ERROR_IO_PENDING)
    {
        broken_ = true;
        return;
    }
    readPending_ = true;
}

void PipeChannel::FinishRead()
{
    readPending_ = false;
    IoResult read = CompletedIo(pipe_.get(), readOverlapped_);
    if (!read.ok())
    {
        broken_ = true;
        return;
    }
    receiveBuffer_.Append(std::string_view(chunk_, read.bytes));
}

std::vector<std::string> PipeChannel::TakeLines()
{
    std::vector<std::string> lines = SplitMessages(receiveBuffer_);
    if (receiveBuffer_.Size() > kMaxPendingBytes)
    {
        broken_ = true;
        receiveBuffer_.Clear();
    }
    return lines;
}

void PipeChannel::CloseChannel() noexcept
{
    if (pipe_)
    {
        CancelIoEx(pipe_.get(), nullptr);
        if (readPending_)
        {
            // The read still targets chunk_ and readOverlapped_ until the cancellation completes.
            DrainIo(pipe_.get(), readOverlapped_);
            readPending_ = false;
        }
        pipe_.reset();
    }
    readEvent_.reset();
    writeEvent_.reset();
    // Clear keeps the capacity, which an overlong message leaves at tens of MiB.
    ReceiveBuffer released;
    std::swap(receiveBuffer_, released);
}

} // namespace orv
