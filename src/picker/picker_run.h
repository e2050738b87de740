// One Show served by the file manager: launch, request, the modal loop on the host's thread, and the
// wind-up. Its state lives on that Show's stack.
#pragma once

#include "base/raii.h"
#include "picker/dialog_parts.h"
#include "picker/live_run.h"
#include "wire/pipe_channel.h"

#include <string>

namespace orv
{

inline constexpr HRESULT kCancelledResult = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// How a run ended for Show.
enum class RunEnd
{
    Served,       // the picker answered or the run was cancelled: `result` is Show's
    SystemDialog, // the system dialog must serve the call instead
    StartInstead, // a resident's session failed before "ready": the start path serves (RunPicker does)
};

struct RunOutcome
{
    HRESULT result = E_FAIL;
    RunEnd end = RunEnd::SystemDialog;
};

struct PickerRun
{
    static constexpr DWORD kWaitBeforeReadyMs = 250;
    static constexpr ULONGLONG kReadyLimitMs = 15000;
    // QS_ALLINPUT with touch and pointer input: every kind of input keeps the host's windows alive.
    static constexpr DWORD kWakeMask = 0x1CFF;
    // Between the file manager's messages the host's queue is pumped once this much time has passed
    // since it last was, or after this many notifications of the host's sinks (whose code may post),
    // so a burst from the pipe, which wins every wait, cannot starve the host's timers, painting and
    // WM_QUIT. Not after every message: under Wine a look at the queue costs about 20 us, a flood of
    // empty lines about 0.2 us a line.
    static constexpr ULONG kPumpEveryNotifications = 16;
    static constexpr ULONGLONG kPumpEveryMs = 10;

    // A resident's session: "ready" must come this soon after "go", and after it the loop looks at
    // the picker's window this often; hung for the limit in a row ends the session.
    static constexpr ULONGLONG kResidentReadyLimitMs = 5000;
    static constexpr DWORD kHungPollMs = 1000;
    static constexpr ULONGLONG kHungLimitMs = 30000;

    HWND owner = nullptr;
    // Decided by the wind-up.
    RunEnd end = RunEnd::SystemDialog;
    // The started file manager, or the resident that serves the run (never terminated).
    UniqueHandle process;
    bool resident = false;
    DWORD residentPid = 0;
    // When the picker's window was first seen hung in the current stretch; 0 while it answers.
    ULONGLONG hungSince = 0;
    ULONGLONG lastHungPoll = 0;
    bool hung = false;
    PipeChannel connection;
    // What the dialog sees of the run while it is attached.
    LiveRun live{connection};
    bool ownerDisabled = false;
    bool done = false;
    bool ready = false;
    bool quit = false;
    WPARAM quitCode = 0;
    HRESULT result = kCancelledResult;
    ULONGLONG loopStart = 0;
    ULONG notificationsAtPump = 0;
    ULONGLONG lastPump = 0;
    // What the run changes on the dialog before "ready", given back when the system dialog serves
    // the call instead, so that it sees what the host set.
    struct HostState
    {
        std::wstring fileName;
        std::wstring pickerFolder;
        bool pickerUsed = false;
    } before;
};

// One picker run of Show, with the start path after a resident that failed before "ready"; never
// ends StartInstead. The desktop window as `hostOwner` is no owner: nothing is disabled or brought
// forward, and the request names none.
[[nodiscard]] RunOutcome RunPicker(DialogParts& parts, HWND hostOwner);

// The loop's wait, MsgWaitForMultipleObjectsEx; tests replace it to make a wait fail.
using LoopWaitFn = DWORD(WINAPI*)(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags);
extern LoopWaitFn LoopWait;

// Whether the resident's picker window is hung, IsHungAppWindow; tests replace it and the limit.
using HungWindowFn = BOOL(WINAPI*)(HWND window);
extern HungWindowFn HungWindow;
extern ULONGLONG HungLimitMs;

// Disables and enables the host's owner, EnableWindow; tests replace it to see which window a run
// disables (under Wine the desktop stays enabled whatever is done to it).
using EnableWindowFn = BOOL(WINAPI*)(HWND window, BOOL enable);
extern EnableWindowFn EnableOwner;

} // namespace orv
