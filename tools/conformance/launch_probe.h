// The library's own launch of a file manager, watched closely enough to say why a connection failed:
// the process exited first, a process other than the started one connected, or time ran out.
#pragma once

#include "wire/pipe_channel.h"
#include "base/raii.h"

#include <string>

namespace conformance
{

struct LaunchOutcome
{
    bool connected = false;
    // The library got as far as starting the process.
    bool started = false;
    // CreateProcessW's error when it failed, else 0.
    DWORD startError = 0;
    DWORD processId = 0;
    // Who opened the pipe, 0 when nobody did in time.
    DWORD clientId = 0;
    bool exitedFirst = false;
    DWORD exitCode = 0;
    ULONGLONG elapsedMs = 0;
    std::wstring commandLine;
    // The started process, whatever became of the launch.
    orv::UniqueHandle process;
};

// ORVPICK_EXE and ORVPICK_EXTRA must name the program and its extra words.
LaunchOutcome LaunchAndWatch(orv::PipeChannel& channel, orv::UniqueHandle& process);

} // namespace conformance
