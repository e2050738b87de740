/*
 * Formats a refusal's reason once, cut to 511 characters, and gives that same text to the log and
 * the run.
 */
#include "picker/refusal.h"

#include "base/log.h"

#include <cstdarg>
#include <cstdio>

namespace orv
{

void Refuse(LiveRun* run, const char* format, ...) noexcept
{
    char reason[512];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    if (written < 0)
        reason[0] = '\0';
    reason[sizeof reason - 1] = '\0';
    // Passed as an argument because the finished reason may itself contain percent signs.
    WriteLog("%s", reason);
    if (run)
        run->HearRefusal(reason);
}

} // namespace orv
