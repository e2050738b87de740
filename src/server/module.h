// Module-wide state: the counters that decide unloading, and this library's own module handle.
#pragma once

#include <windows.h>

namespace orv
{

// Changed only by interlocked operations; read without a lock.
extern volatile LONG ModuleLockCount;
extern volatile LONG LiveObjectCount;
extern HINSTANCE ModuleInstance;

} // namespace orv
