// The file manager's end of the pipe: overlapped client I/O that records each message as it arrives.
#pragma once

#include "pipe_client.h"
#include "transcript.h"

#include "wire/codec.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace standin
{

class PipePeer : public orvtools::PipeClient
{
  public:
    enum class Result
    {
        Done,
        Broken,
        TimedOut,
    };

    explicit PipePeer(Transcript& transcript) : transcript_(transcript) {}
    ~PipePeer() override;

    // Has no time-out of its own: the watchdog ends a write that never completes.
    Result Write(std::string_view bytes) { return WriteAll(bytes) ? Result::Done : Result::Broken; }
    // The oldest message not yet taken, waiting for one until `deadline` (GetTickCount64 time).
    Result Receive(orv::PickerMessage& message, ULONGLONG deadline);
    // Leaves no read outstanding, so the pipe's buffer fills.
    void StopReading();
    void Close();
    // Takes a pipe opened elsewhere (a resident's private pipe) as its own.
    void Adopt(orv::UniqueFile pipe)
    {
        Close();
        AdoptPipe(std::move(pipe));
    }

  private:
    // Takes in a read that has ended (`read`, its result).
    void FinishRead(const orv::IoResult& read);
    void ReadSignalled() override { FinishRead(orv::CompletedIo(pipe_.get(), readOverlapped_)); }
    void Arrived(const orv::PickerMessage& message) override;

    Transcript& transcript_;
};

// A message's wire form without its LF, as the transcript and the script write it.
std::string WireForm(const orv::PickerMessage& message);

} // namespace standin
