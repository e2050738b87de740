// The library's end of the pipe for one picker run: synchronous writes, one overlapped read kept
// outstanding by the loop, and the bytes received that do not yet form whole messages.
#pragma once

#include "picker/codec.h"
#include "server/raii.h"

#include <string_view>

namespace orv
{

class PipeChannel
{
  public:
    static constexpr DWORD kChunkBytes = 16384;

    // Creates both events; the pipe stays invalid until Adopt.
    PipeChannel();
    ~PipeChannel();
    PipeChannel(const PipeChannel&) = delete;
    PipeChannel& operator=(const PipeChannel&) = delete;

    // Takes ownership of the server end of a pipe opened for overlapped I/O.
    void Adopt(HANDLE pipeHandle) noexcept;

    // Writes and waits for completion. False when already broken or when the write fails (then broken).
    bool Write(std::string_view bytes) noexcept;
    // Keeps one read outstanding; the read event signals its completion.
    void StartRead() noexcept;
    // Collects the completed read into the receive buffer; a failed read breaks the channel.
    void FinishRead();
    // Cancels outstanding I/O, waits for a cancelled read, and closes everything. Safe to repeat.
    void CloseChannel() noexcept;

    HANDLE pipe() const noexcept { return pipe_.get(); }
    HANDLE readEvent() const noexcept { return readEvent_.get(); }
    bool broken() const noexcept { return broken_; }
    bool readPending() const noexcept { return readPending_; }
    ReceiveBuffer& receiveBuffer() noexcept { return receiveBuffer_; }

  private:
    UniqueFile pipe_;
    OVERLAPPED readOverlapped_ = {};
    OVERLAPPED writeOverlapped_ = {};
    char chunk_[kChunkBytes];
    bool readPending_ = false;
    bool broken_ = false;
    ReceiveBuffer receiveBuffer_;
    UniqueHandle readEvent_;
    UniqueHandle writeEvent_;
};

} // namespace orv
