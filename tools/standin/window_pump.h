// Waiting as a program with a window must: every wait dispatches the thread's window messages.
#pragma once

#include "message_pump.h"

#include <windows.h>

namespace standin
{

constexpr ULONGLONG kForever = orvtools::kNoDeadline;

using orvtools::WaitPumping;

// A hidden top-level window, made on the first call; null when it cannot be made.
HWND StandinWindow();

} // namespace standin
