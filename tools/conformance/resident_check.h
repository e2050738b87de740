// orv_conformance --resident <file manager exe> [<extra words>]: starts the program as the user's
// running file manager (no --picker), then hands Shows to it as the library does and checks each
// step, the access list of its pipe, and that it keeps serving after every session and every bad
// hand-off.
#pragma once

#include <optional>

namespace conformance
{

// The exit code when this process's command line asks for the resident check; nothing otherwise.
std::optional<int> ResidentCheckFromCommandLine();

} // namespace conformance
