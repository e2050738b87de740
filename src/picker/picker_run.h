// The state of one Show served by the file manager. It lives on that Show's stack.
#pragma once

#include "picker/pipe_channel.h"
#include "server/raii.h"

#include <string>

namespace orv
{

inline constexpr HRESULT kCancelledResult = HRESULT_FROM_WIN32(ERROR_CANCELLED);

struct PickerRun
{
    static constexpr DWORD kWaitBeforeReadyMs = 250;
    static constexpr ULONGLONG kReadyLimitMs = 15000;
    // QS_ALLINPUT with touch and pointer input: every kind of input keeps the host's windows alive.
    static constexpr DWORD kWakeMask = 0x1CFF;

    HWND owner = nullptr;
    bool fallback = true;
    UniqueHandle process;
    PipeChannel connection;
    bool ownerDisabled = false;
    bool done = false;
    bool ready = false;
    bool quit = false;
    WPARAM quitCode = 0;
    HRESULT result = kCancelledResult;
    ULONGLONG loopStart = 0;
    // What the run changes on the dialog before "ready", given back when the system dialog serves
    // the call instead, so that it sees what the host set.
    struct HostState
    {
        std::wstring fileName;
        std::wstring pickerFolder;
        bool pickerUsed = false;
    } before;
    // The dialog carries the run's state; the run must be wound up on every way out.
    bool stateSet = false;
};

} // namespace orv
