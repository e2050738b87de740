// Waiting as a program with a window must: every wait dispatches the thread's window messages.
#pragma once

#include <windows.h>

#include <initializer_list>

namespace standin
{

constexpr ULONGLONG kForever = ~ULONGLONG(0);

// Index of the first signalled handle, or -1 once GetTickCount64 reaches `deadline`.
int WaitPumping(std::initializer_list<HANDLE> handles, ULONGLONG deadline);

// A hidden top-level window, made on the first call; null when it cannot be made.
HWND StandinWindow();

} // namespace standin
