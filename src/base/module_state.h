// Module-wide state: the counters that decide unloading, and this library's own module handle, set
// by DllMain at process attach.
#pragma once

#include <windows.h>

namespace orv
{

// Changed only by interlocked operations; read without a lock. ModuleLockCount counts LockServer
// locks; each factory counts its own references. Neither goes below zero, so a host's unmatched
// LockServer(FALSE) or extra Release cannot hide a lock or a reference that is still held.
extern volatile LONG ModuleLockCount;
extern volatile LONG LiveObjectCount;
extern HINSTANCE ModuleInstance;

// Decrements the counter unless it is zero already.
void DecrementAboveZero(volatile LONG& count) noexcept;

} // namespace orv
