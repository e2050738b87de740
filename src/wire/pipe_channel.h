// The library's end of the pipe for one picker run: synchronous writes, one overlapped read kept
// outstanding by the loop, and the bytes received that do not yet form whole messages.
#pragma once

#include "wire/codec.h"
#include "base/raii.h"

#include <string>
#include <string_view>
#include <vector>

namespace orv
{

class PipeChannel
{
  public:
    static constexpr DWORD kChunkBytes = 16384;
    // A write goes in pieces; each must be taken by the peer within the deadline. A piece is as large
    // as the pipe's outgoing buffer: fewer pieces are fewer waits, and under Wine fewer server calls.
    static constexpr DWORD kWritePieceBytes = 1 << 20;
    static constexpr DWORD kWriteDeadlineMs = 15000;
    // A peer that sends more than this without ending a message is not a file manager.
    static constexpr size_t kMaxPendingBytes = size_t(64) << 20;

    // Creates both events; the pipe stays invalid until Adopt.
    PipeChannel();
    ~PipeChannel();
    PipeChannel(const PipeChannel&) = delete;
    PipeChannel& operator=(const PipeChannel&) = delete;

    // Takes ownership of the server end of a pipe opened for overlapped I/O.
    void Adopt(HANDLE pipeHandle) noexcept;
    // The peer's process, not owned: a write stops waiting when it ends.
    void WatchProcess(HANDLE process) noexcept { peerProcess_ = process; }

    // Writes and waits for completion. False when already broken, when the write fails, when the peer
    // ends, or when a piece is not taken within the deadline; the channel is then broken.
    [[nodiscard]] bool Write(std::string_view bytes) noexcept;
    // Keeps one read outstanding; the read event signals its completion.
    void StartRead() noexcept;
    // Collects the completed read into the receive buffer; a failed read breaks the channel.
    void FinishRead();
    // The complete lines received so far, terminators removed. More than kMaxPendingBytes left
    // without an LF breaks the channel and drops them.
    std::vector<std::string> TakeLines();
    // Cancels outstanding I/O, waits for a cancelled read, and closes everything. Safe to repeat.
    void CloseChannel() noexcept;
    // For a failure the channel cannot see itself, such as a wait on its event that failed.
    void MarkBroken() noexcept { broken_ = true; }

    HANDLE pipe() const noexcept { return pipe_.get(); }
    HANDLE readEvent() const noexcept { return readEvent_.get(); }
    bool broken() const noexcept { return broken_; }
    bool readPending() const noexcept { return readPending_; }
    ReceiveBuffer& receiveBuffer() noexcept { return receiveBuffer_; }

    // Tests shorten the deadline.
    DWORD writeDeadlineMs = kWriteDeadlineMs;

  private:
    [[nodiscard]] bool WritePiece(std::string_view piece) noexcept;

    UniqueFile pipe_;
    HANDLE peerProcess_ = nullptr;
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
