// The stand-in's window and the message pump behind every wait.
#include "window_pump.h"

namespace standin
{
namespace
{

void DispatchAll()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        // A quit request is for a real file manager; this one ends only as its script says.
        if (message.message == WM_QUIT)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

int WaitPumping(std::initializer_list<HANDLE> handles, ULONGLONG deadline)
{
    const DWORD count = DWORD(handles.size());
    for (;;)
    {
        ULONGLONG now = GetTickCount64();
        DWORD wait = 0;
        if (deadline == kForever)
            wait = INFINITE;
        else if (now < deadline)
            wait = DWORD(deadline - now < INFINITE ? deadline - now : INFINITE - 1);
        DWORD woke =
            MsgWaitForMultipleObjectsEx(count, handles.begin(), wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke < WAIT_OBJECT_0 + count)
            return int(woke - WAIT_OBJECT_0);
        if (woke == WAIT_OBJECT_0 + count)
            DispatchAll();
        else if (woke == WAIT_TIMEOUT || GetTickCount64() >= deadline)
            return -1;
        else
            Sleep(1); // a failed wait must not spin
    }
}

HWND StandinWindow()
{
    static HWND window = []
    {
        WNDCLASSEXW type = {};
        type.cbSize = sizeof type;
        type.lpfnWndProc = DefWindowProcW;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"OrvStandinWindow";
        RegisterClassExW(&type);
        return CreateWindowExW(0, type.lpszClassName, L"orv stand-in", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 400, 300, nullptr, nullptr, type.hInstance, nullptr);
    }();
    return window;
}

} // namespace standin
