// orv_conformance --resident [<host options>] <file manager exe> [<extra words>]: starts the program as
// the user's running file manager (no --picker), then hands Shows to it as the library does and
// checks each step, the access list of its pipe, a session of the host the options ask for, and
// that it keeps serving after every session and every bad hand-off.
#pragma once

#include "conversation.h"

#include <string>

namespace conformance
{

// The exit code of the check; `settings.folder` is the start folder of its sessions.
int CheckResident(const std::wstring& exe, const std::wstring& extra, const Settings& settings);

} // namespace conformance
