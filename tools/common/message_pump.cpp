#include "message_pump.h"

namespace orvtools
{
namespace
{

void DispatchAll()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        // Neither program ends on a stray quit request: each ends only by its own rules.
        if (message.message == WM_QUIT)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

int WaitPumping(std::span<const HANDLE> handles, ULONGLONG deadline)
{
    const DWORD count = DWORD(handles.size());
    for (;;)
    {
        ULONGLONG now = GetTickCount64();
        DWORD wait = INFINITE;
        if (deadline != kNoDeadline)
            wait = now >= deadline ? 0 : DWORD(deadline - now < INFINITE ? deadline - now : INFINITE - 1);
        DWORD woke =
            MsgWaitForMultipleObjectsEx(count, handles.data(), wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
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

} // namespace orvtools
