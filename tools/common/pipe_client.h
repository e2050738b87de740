// The file manager's end of the picker pipe: overlapped client I/O in which reads and writes have their
// own OVERLAPPED and event, so that a read can stay outstanding while a write waits.
#pragma once

#include "base/raii.h"
#include "wire/codec.h"
#include "wire/overlapped_io.h"

#include <windows.h>

#include <deque>
#include <string>
#include <string_view>

namespace orvtools
{

class PipeClient
{
  public:
    PipeClient();
    virtual ~PipeClient();
    PipeClient(const PipeClient&) = delete;
    PipeClient& operator=(const PipeClient&) = delete;

    // Opens the pipe as its client, retrying for budgetMs while it is busy or not there yet.
    // 0 when connected, otherwise the last error.
    DWORD Connect(const std::wstring& name, DWORD budgetMs);
    HANDLE readEvent() const { return readEvent_.get(); }
    bool broken() const { return broken_; }
    // The oldest message received and not yet taken.
    bool Take(orv::PickerMessage& message);

  protected:
    // Keeps reading while the write waits, so a peer that writes too cannot deadlock it. False when
    // the pipe is broken.
    bool WriteAll(std::string_view bytes);
    // Starts a read unless one is outstanding; false when none is and the pipe is broken.
    bool StartRead();
    // Called when the write's wait sees the read event.
    virtual void ReadSignalled() = 0;
    // Decodes what a completed read of `count` bytes brought in, handing each message to Arrived.
    void TakeIn(DWORD count);
    virtual void Arrived(const orv::PickerMessage&) {}
    // False when no pipe was open.
    bool ClosePipe();
    // Takes a pipe opened elsewhere (a resident's private pipe) as its own, closing the one before.
    void AdoptPipe(orv::UniqueFile pipe);

    orv::UniqueFile pipe_;
    orv::UniqueHandle readEvent_;
    orv::UniqueHandle writeEvent_;
    OVERLAPPED readOverlapped_ = {};
    OVERLAPPED writeOverlapped_ = {};
    bool readPending_ = false;
    bool broken_ = false;
    char chunk_[65536];
    orv::ReceiveBuffer received_;
    std::deque<orv::PickerMessage> inbox_;
};

} // namespace orvtools
