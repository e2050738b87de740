// A message of the file manager that the library refuses: one log line, and the run's listener, if
// one listens, hears the same reason, so the conformance command judges by the library's decision.
#pragma once

#include "picker/live_run.h"

namespace orv
{

void Refuse(LiveRun* run, const char* format, ...) noexcept
    __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));

} // namespace orv
