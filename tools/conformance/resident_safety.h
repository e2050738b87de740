// The resident's own safety duties, probed from outside: it stays out while another holds the
// resident mutex, and a hand-off it must decline (a pid not the client's, a private pipe another
// process serves, a name no pipe has, a line beyond 4 KiB) is declined, and it bounds its sessions.
#pragma once

#include "report.h"

#include <windows.h>

#include <optional>
#include <string>

namespace conformance
{

// Before the resident is started: the check holds the mutex itself and starts `commandLine`; the
// program must not serve the name meanwhile. Ends the program it started.
void ProbeMutexHeld(const std::wstring& exe, const std::wstring& commandLine, const std::wstring& name,
                    Report& report);

// With the resident `process` serving `name`: the hand-offs a resident must decline.
void ProbeHandOffSafety(const std::wstring& name, HANDLE process, Report& report);

// With the resident `process` (`pid`) serving `name`: sessions accepted and held open until it
// declines one; ends them all again.
void ProbeSessionBound(const std::wstring& name, DWORD pid, HANDLE process, Report& report);

// orv_conformance --serve-pipe <name>: the helper process that serves a pipe for a hand-off naming
// a pipe another process serves; the exit code, or nothing for any other command line.
std::optional<int> PipeServerFromCommandLine();

} // namespace conformance
