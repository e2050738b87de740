// What a running picker leaves on the dialog while it runs: the channel, the picker's window, whether
// "ready" came, whether the host asked to close and with what, and whether OnFileOk is being called.
// It exists only while a run does, so nothing of it survives into the next run.
#pragma once

#include "wire/pipe_channel.h"

#include <windows.h>

#include <string>
#include <utility>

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
    [[nodiscard]] bool MarkReady(HWND window) noexcept
    {
        if (pickerReady_)
            return false;
        pickerReady_ = true;
        pickerWindow_ = window;
        return true;
    }

    // A resident serves the run: its "ready" must name a window of that process, since the
    // hung-window rule watches that window (0: a started file manager, whose window is not checked).
    void ServedByResident(DWORD pid) noexcept { residentPid_ = pid; }
    DWORD residentPid() const noexcept { return residentPid_; }

    // Close from the host; the loop ends the run after the message or window message being handled.
    void RequestClose(HRESULT hr) noexcept
    {
        closeResult_ = hr;
        closing_ = true;
    }

    // The file the latest "overwrite" named when its reply let the file manager go on; every "ok" uses
    // it up, whatever its outcome.
    void AllowOverwrite(std::wstring path) noexcept { overwriteAllowed_.swap(path); }
    std::wstring TakeOverwritePermission() noexcept
    {
        return std::exchange(overwriteAllowed_, std::wstring());
    }

    // Pumps the host's queue from inside a long check of one message, so its windows stay alive; false
    // when the run is ending (WM_QUIT or Close). Without a pump (tests) only a Close ends it.
    using PumpFn = bool (*)(void* context);
    void SetPump(PumpFn pump, void* context) noexcept
    {
        pump_ = pump;
        pumpContext_ = context;
    }
    [[nodiscard]] bool Pump()
    {
        if (pump_ && !pump_(pumpContext_))
            return false;
        return !closing_;
    }

    // Hears the reason of every message the library refuses during the run (the conformance command);
    // hosts have no listener.
    using RefusalFn = void (*)(void* context, const char* reason);
    void SetRefusalListener(RefusalFn listener, void* context) noexcept
    {
        refusalListener_ = listener;
        refusalContext_ = context;
    }
    void HearRefusal(const char* reason) noexcept
    {
        if (refusalListener_)
            refusalListener_(refusalContext_, reason);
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
    DWORD residentPid_ = 0;
    bool closing_ = false;
    HRESULT closeResult_ = S_OK;
    bool inFileOk_ = false;
    std::wstring overwriteAllowed_;
    PumpFn pump_ = nullptr;
    void* pumpContext_ = nullptr;
    RefusalFn refusalListener_ = nullptr;
    void* refusalContext_ = nullptr;
};

} // namespace orv
