// Waiting as a program with a window must: every wait dispatches the thread's window messages.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <span>

namespace orvtools
{

constexpr ULONGLONG kNoDeadline = ~ULONGLONG(0);

// Index of the first signalled handle, or -1 once GetTickCount64 reaches `deadline`.
int WaitPumping(std::span<const HANDLE> handles, ULONGLONG deadline);

inline int WaitPumping(std::initializer_list<HANDLE> handles, ULONGLONG deadline)
{
    return WaitPumping(std::span<const HANDLE>(handles.begin(), handles.size()), deadline);
}

} // namespace orvtools
