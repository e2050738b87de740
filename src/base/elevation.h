// Whether this process runs elevated. An elevated host only loads us through a machine-wide
// registration, so settings any user process can write ("Exe", "Log", the ORVPICK_ variables) must
// not choose what it runs or appends to.
#pragma once

namespace orv
{

// True when the process token is elevated, and when that cannot be read.
bool IsElevatedProcess() noexcept;

} // namespace orv
