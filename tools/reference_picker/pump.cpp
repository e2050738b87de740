// The picker's window.
#include "pump.h"

namespace reference
{
namespace
{

constexpr wchar_t kWindowClass[] = L"OrvReferencePicker";

} // namespace

// The event is manual-reset: a wait that wakes on it leaves it set until TakeCloseRequest clears
// it.
PickerWindow::PickerWindow() : closeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    WNDCLASSEXW type = {};
    type.cbSize = sizeof type;
    type.lpfnWndProc = Procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = kWindowClass;
    // For a second picker in the process this fails because the class exists, and the earlier
    // registration serves.
    RegisterClassExW(&type);
    window_ = CreateWindowExW(0, kWindowClass, L"orv picker", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 640, 480, nullptr, nullptr, type.hInstance, this);
}

PickerWindow::~PickerWindow()
{
    Destroy();
}

void PickerWindow::SetTitle(const std::wstring& title)
{
    if (window_)
        SetWindowTextW(window_, title.c_str());
}

bool PickerWindow::TakeCloseRequest()
{
    bool requested = WaitForSingleObject(closeEvent_.get(), 0) == WAIT_OBJECT_0;
    ResetEvent(closeEvent_.get());
    return requested;
}

void PickerWindow::Destroy()
{
    if (window_)
        DestroyWindow(window_);
    // Cleared so that the destructor's call after an earlier Destroy does nothing.
    window_ = nullptr;
}

LRESULT CALLBACK PickerWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(created->lpCreateParams));
    }
    auto* self = reinterpret_cast<PickerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Closing the window is the user's cancel; the session decides when it is acted on, so that no
    // message is written from inside a write's wait.
    if (message == WM_CLOSE && self)
    {
        SetEvent(self->closeEvent_.get());
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace reference
