/*
 * Holds the module's shared counters and instance handle, with a lock-free decrement that stops at
 * zero.
 */
#include "base/module_state.h"

namespace orv
{

volatile LONG ModuleLockCount = 0;
volatile LONG LiveObjectCount = 0;
HINSTANCE ModuleInstance = nullptr;

void DecrementAboveZero(volatile LONG& count) noexcept
{
    LONG seen = count;
    while (seen > 0)
    {
        const LONG before = InterlockedCompareExchange(&count, seen - 1, seen);
        if (before == seen)
            return;
        // Another thread changed the count first; retry from its value.
        seen = before;
    }
}

} // namespace orv
