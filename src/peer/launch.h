// Starting the file manager in picker mode on a private pipe, and waiting for it to connect.
#pragma once

#include "base/raii.h"
#include "peer/private_pipe.h"
#include "wire/pipe_channel.h"

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace orv
{

// The quoted executable, --picker and the pipe name, then ORVPICK_EXTRA when it is set and fits.
[[nodiscard]] std::wstring BuildCommandLine(std::wstring_view exePath, std::wstring_view pipeName);

// Points where tests step in; a default-constructed value is the production launch.
struct LaunchSeams
{
    DWORD connectLimitMs = kConnectLimitMs;
    // Runs after the process started and before the library starts waiting for its connection.
    std::function<void(HANDLE pipe, const std::wstring& pipeName, HANDLE process)> beforeConnect;
    // Stands in for the connect wait's WaitForMultipleObjects when set.
    ConnectWaitFn connectWait;
    // Hears the Windows error when CreateProcessW fails.
    std::function<void(DWORD error)> startFailed;
};

// Starts the file manager and waits for it to connect. On S_OK the channel holds the connected pipe
// and process the started process; on E_FAIL nothing is left open and a started process is ended.
[[nodiscard]] HRESULT LaunchFileManager(PipeChannel& channel, UniqueHandle& process) noexcept;
[[nodiscard]] HRESULT LaunchFileManager(PipeChannel& channel, UniqueHandle& process,
                                        const LaunchSeams& seams) noexcept;

} // namespace orv
