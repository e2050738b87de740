// The reference picker as the user's running file manager (--resident): it serves the library's
// hand-offs, several sessions at once, each on a thread of its own with a top-level window made for
// it, until it is told to shut down (Ctrl+C, closing its console, or WM_CLOSE to its main window).
#pragma once

#include "arguments.h"

namespace reference
{

// The exit code: kClosed after a shutdown, kResidentRefused when another resident serves this user
// and session, kNoConnection when the pipe could not be made.
int RunResident(const Arguments& arguments);

} // namespace reference
