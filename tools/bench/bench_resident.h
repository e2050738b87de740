// The rows of a file manager that is already running (docs/protocol.md, section 9). They run after
// every other row: a resident, and the skip a failed one leaves in this process, would change them.
#pragma once

#include "bench_support.h"

namespace orvbench
{

// Row 7's line through the reference picker's resident when `row7`; row 9 when `row9`: Show to "go"
// through a resident peer, eight Shows at once through the reference resident, and residents that
// hold the hand-off or accept and never connect, with the next Show while they are remembered.
void ResidentRows(int trials, bool warmUp, bool row7, bool row9, Shared& shared);

} // namespace orvbench
