// The file manager's end of the pipe: overlapped client I/O that records each message as it arrives.
#pragma once

#include "transcript.h"

#include "picker/codec.h"

#include <windows.h>

#include <deque>
#include <string>
#include <string_view>

namespace standin
{

class PipePeer
{
  public:
    enum class Result
    {
        Done,
        Broken,
        TimedOut,
    };

    explicit PipePeer(Transcript& transcript);
    ~PipePeer();
    PipePeer(const PipePeer&) = delete;
    PipePeer& operator=(const PipePeer&) = delete;

    // Opens the pipe as its client, retrying for budgetMs while it is busy or not there yet.
    // 0 when connected, otherwise the last error.
    DWORD Connect(const std::wstring& name, DWORD budgetMs);
    // Keeps reading while the write waits, so a peer that writes too cannot deadlock it. Has no
    // time-out of its own: the watchdog ends a write that never completes.
    Result Write(std::string_view bytes);
    // The oldest message not yet taken, waiting for one until `deadline` (GetTickCount64 time).
    Result Receive(orv::PickerMessage& message, ULONGLONG deadline);
    // Leaves no read outstanding, so the pipe's buffer fills.
    void StopReading();
    void Close();

  private:
    void StartRead();
    // Takes in the completed read; `wait` for one that is being cancelled.
    void FinishRead(bool wait);

    Transcript& transcript_;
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

// A message's wire form without its LF, as the transcript and the script write it.
std::string WireForm(const orv::PickerMessage& message);

} // namespace standin
