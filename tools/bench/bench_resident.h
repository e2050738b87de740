// The rows of a file manager that is already running (docs/protocol.md, section 9). They run after
// every other row: a resident, and the skip a failed one leaves in this process, would change them.
#pragma once

#include "bench_support.h"

#include <string>

namespace orvbench
{

// Row 7's line through the reference picker's resident when `row7`; row 9 when `row9`: Show to "go"
// through a resident peer, eight Shows at once through the reference resident, and residents that
// hold the hand-off or accept and never connect, with the next Show while they are remembered.
// Row 10 when `row10`: the first Show in a fresh process, started and through the reference resident,
// beside Wine's own dialog in a fresh process.
void ResidentRows(int trials, bool warmUp, bool row7, bool row9, bool row10, Shared& shared);

// A child of row 10: "ours" (the registered library through COM) or "system" (Wine's own dialog), from
// before the class is made until its first OnFolderChange; prints the milliseconds.
int FirstShowChild(const std::string& kind);

} // namespace orvbench
