// What a running picker leaves on the dialog while it runs: the channel, the picker's window, whether
// "ready" came, whether the host asked to close and with what, and whether OnFileOk is being called.
// It exists only while a run does, so nothing of it survives into the next run.
#pragma once

#include "wire/pipe_channel.h"

#include <windows.h>

namespace orv
{

class LiveRun
{
  public:
    explicit LiveRun(PipeChannel& channel) noexcept : channel_(channel) {}
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    PipeChannel& channel() noexcept { return channel_; }
    HWND pickerWindow() const noexcept { return pickerWindow_; }
    bool pickerReady() const noexcept { return pickerReady_; }
    bool closing() const noexcept { return closing_; }
    HRESULT closeResult() const noexcept { return closeResult_; }
    bool inFileOk() const noexcept { return inFileOk_; }

    // "ready" with the picker's window; false when the run is ready already.
    bool MarkReady(HWND window) noexcept
    {
        if (pickerReady_)
            return false;
        pickerReady_ = true;
        pickerWindow_ = window;
        return true;
    }

    // Close from the host; the loop ends the run after the message or window message being handled.
    void RequestClose(HRESULT hr) noexcept
    {
        closeResult_ = hr;
        closing_ = true;
    }

    // While OnFileOk runs the chosen paths are the selection; cleared on every way out of the call.
    class FileOkScope
    {
      public:
        explicit FileOkScope(LiveRun& run) noexcept : run_(run) { run_.inFileOk_ = true; }
        ~FileOkScope() { run_.inFileOk_ = false; }
        FileOkScope(const FileOkScope&) = delete;
        FileOkScope& operator=(const FileOkScope&) = delete;

      private:
        LiveRun& run_;
    };

  private:
    PipeChannel& channel_;
    HWND pickerWindow_ = nullptr;
    bool pickerReady_ = false;
    bool closing_ = false;
    HRESULT closeResult_ = S_OK;
    bool inFileOk_ = false;
};

} // namespace orv
