// Waits for the client with the library's own wait, on the library's own pipe and before the
// library's wait, so the library's decision stands and the reason for it can be told.
#include "launch_probe.h"

#include "peer/candidates.h"
#include "peer/launch.h"

namespace conformance
{
namespace
{

void WatchConnection(HANDLE pipe, HANDLE process, LaunchOutcome& outcome)
{
    ULONGLONG start = GetTickCount64();
    bool done = orv::AwaitClient(pipe, process, orv::kConnectLimitMs);
    outcome.elapsedMs = GetTickCount64() - start;
    if (done)
        outcome.clientId = orv::PipeClientId(pipe);
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
    {
        outcome.exitedFirst = outcome.clientId == 0;
        GetExitCodeProcess(process, &outcome.exitCode);
    }
}

} // namespace

LaunchOutcome LaunchAndWatch(orv::PipeChannel& channel, orv::UniqueHandle& process)
{
    LaunchOutcome outcome;
    orv::LaunchSeams seams;
    // This wait has used the library's budget already; the library's own then decides at once.
    seams.connectLimitMs = 0;
    seams.startFailed = [&](DWORD error) { outcome.startError = error; };
    seams.beforeConnect = [&](HANDLE pipe, const std::wstring& pipeName, HANDLE started) {
        outcome.started = true;
        outcome.processId = GetProcessId(started);
        outcome.commandLine = orv::BuildCommandLine(orv::FindFileManager(), pipeName);
        DuplicateHandle(GetCurrentProcess(), started, GetCurrentProcess(), outcome.process.put(),
                        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
        WatchConnection(pipe, started, outcome);
    };
    outcome.connected = orv::LaunchFileManager(channel, process, seams) == S_OK;
    if (!outcome.connected && outcome.process && !outcome.exitedFirst)
    {
        // The library ended it; its exit code is the library's, not the program's.
        WaitForSingleObject(outcome.process.get(), 5000);
    }
    return outcome;
}

} // namespace conformance
