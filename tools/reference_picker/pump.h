// Waiting the way a program with a window must: every wait dispatches the thread's window messages,
// since hosts send messages to the picker's window and own message boxes by it from their sinks.
#pragma once

#include "message_pump.h"

#include "base/raii.h"

#include <windows.h>

#include <string>

namespace reference
{

using orvtools::kNoDeadline;
using orvtools::WaitPumping;

// The picker's top-level window. Hidden: the console is where a person works it, but it is the
// window the host is given, so it must exist and keep answering for the whole session.
class PickerWindow
{
  public:
    PickerWindow();
    ~PickerWindow();
    PickerWindow(const PickerWindow&) = delete;
    PickerWindow& operator=(const PickerWindow&) = delete;

    HWND handle() const { return window_; }
    void SetTitle(const std::wstring& title);
    // Signalled while a WM_CLOSE (a host or the system closing the picker) waits to be taken.
    HANDLE closeEvent() const { return closeEvent_.get(); }
    bool TakeCloseRequest();
    void Destroy();

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    orv::UniqueHandle closeEvent_;
};

} // namespace reference
