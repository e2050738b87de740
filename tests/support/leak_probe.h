// Leak measures that work under Wine, where the process's handle count and private usage always
// read 0. Handle values reuse the lowest free slot, so a leaked handle moves the value of the next
// one; PagefileUsage does follow memory once it is touched.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstdint>

namespace orvtest
{

// The value the next handle of this process gets.
inline uintptr_t NextHandleValue()
{
    HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    uintptr_t value = reinterpret_cast<uintptr_t>(probe);
    CloseHandle(probe);
    return value;
}

inline size_t PagefileUsage()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

// The most the process has committed so far.
inline size_t PeakPagefileUsage()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakPagefileUsage;
}

} // namespace orvtest
