// The file manager's end of the picker pipe: overlapped client I/O with one read kept outstanding,
// also while a write waits, so that neither side can block the other.
#pragma once

#include "picker/codec.h"

#include <windows.h>

#include <deque>
#include <string>

namespace reference
{

class Link
{
  public:
    Link();
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Opens the pipe as its client, retrying while it is busy or not there yet. 0 or the last error.
    DWORD Connect(const std::wstring& name, DWORD budgetMs);
    // False when the pipe is broken. Window messages are dispatched while the write waits.
    bool Send(const orv::PickerMessage& message);

    // Keeps a read outstanding; the read event signals it. False when the pipe is broken.
    bool Arm();
    HANDLE readEvent() const { return readEvent_; }
    // Takes in a completed read.
    void Collect();
    // The oldest message received and not yet taken.
    bool Take(orv::PickerMessage& message);
    bool broken() const { return broken_; }
    void Close();

  private:
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE readEvent_;
    HANDLE writeEvent_;
    OVERLAPPED readOverlapped_ = {};
    OVERLAPPED writeOverlapped_ = {};
    bool readPending_ = false;
    bool broken_ = false;
    char chunk_[65536];
    orv::ReceiveBuffer received_;
    std::deque<orv::PickerMessage> inbox_;
};

} // namespace reference
