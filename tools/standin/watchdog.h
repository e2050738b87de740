// The process's deadline, and the one way out of the process, so that the watchdog and the script
// cannot both pick the exit code.
#pragma once

#include "transcript.h"

#include "base/raii.h"

#include <windows.h>

#include <atomic>
#include <string_view>

namespace standin
{

// Writes `event` unless it is empty, then ends the process with `code`. A second caller, on another
// thread, blocks until the process is gone.
[[noreturn]] void EndProcess(Transcript& transcript, std::string_view event, UINT code);

class Watchdog
{
  public:
    static constexpr UINT kExitCode = 3;

    // Armed with `defaultMs` from `startTick` (GetTickCount64) at once.
    Watchdog(Transcript& transcript, ULONGLONG startTick, ULONGLONG defaultMs);
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Fires `ms` after the start, not after this call.
    void Arm(ULONGLONG ms);

  private:
    static DWORD WINAPI Run(void* self);

    Transcript& transcript_;
    const ULONGLONG start_;
    std::atomic<ULONGLONG> deadline_;
    orv::UniqueHandle changed_;
};

} // namespace standin
