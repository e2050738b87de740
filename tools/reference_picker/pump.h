// Waiting the way a program with a window must: every wait dispatches the thread's window messages,
// since hosts send messages to the picker's window and own message boxes by it from their sinks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace reference
{

constexpr ULONGLONG kNoDeadline = ~ULONGLONG(0);

// Index of the first signalled handle, or -1 once GetTickCount64 reaches `deadline`.
int WaitPumping(const std::vector<HANDLE>& handles, ULONGLONG deadline);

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
    HANDLE closeEvent() const { return closeEvent_; }
    bool TakeCloseRequest();
    void Destroy();

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    HANDLE closeEvent_;
};

} // namespace reference
