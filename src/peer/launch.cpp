// Starting the file manager on a private pipe: the connection counts only when its client is the
// process just started, and a process that does not connect in time is ended.
#include "peer/launch.h"

#include "base/elevation.h"
#include "base/log.h"
#include "peer/candidates.h"
#include "text/path_text.h"
#include "text/utf.h"

#include <utility>

namespace orv
{

namespace
{

constexpr DWORD kExtraUnits = 1024;

std::wstring ExtraArguments()
{
    return IsElevatedProcess() ? std::wstring() : ReadEnvironment(L"ORVPICK_EXTRA", kExtraUnits);
}

std::wstring CommandLineWith(std::wstring_view exePath, std::wstring_view pipeName, const std::wstring& extra)
{
    std::wstring line = L"\"";
    line += exePath;
    line += L"\" --picker ";
    line += pipeName;
    if (!extra.empty())
    {
        line += L' ';
        line += extra;
    }
    return line;
}

// Ends the started process unless the launch succeeds and hands it on.
class StartedProcess
{
  public:
    explicit StartedProcess(HANDLE process) : process_(process) {}
    ~StartedProcess()
    {
        if (process_)
            TerminateProcess(process_.get(), 1);
    }
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    HANDLE get() const { return process_.get(); }
    UniqueHandle Keep() { return std::move(process_); }

  private:
    UniqueHandle process_;
};

[[nodiscard]] HRESULT Launch(PipeChannel& channel, UniqueHandle& process, const LaunchSeams& seams)
{
    std::wstring exePath;
    for (const FileManagerCandidate& candidate : FileManagerCandidates(IsElevatedProcess(), LibraryPath()))
    {
        if (candidate.verdict == CandidateVerdict::Chosen)
            exePath = candidate.HostPath();
        else if (candidate.verdict != CandidateVerdict::NotSet)
            WriteLog("file manager from %s passed over: %s (%s)", candidate.source,
                     LoggableText(ToUtf8(candidate.path)).c_str(), CandidateVerdictText(candidate.verdict));
    }
    if (exePath.empty())
    {
        WriteLog("no file manager found");
        return E_FAIL;
    }
    std::wstring pipeName;
    UniqueFile pipe = CreatePrivatePipe(pipeName);
    if (!pipe)
    {
        WriteLog("pipe not made (error %lu)", GetLastError());
        return E_FAIL;
    }
    std::wstring extra = ExtraArguments();
    std::wstring commandLine = CommandLineWith(exePath, pipeName, extra);
    std::wstring workingDirectory = DirectoryOf(exePath);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    BOOL created = CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  workingDirectory.c_str(), &startup, &info);
    // Wine on a busy machine now and then fails a start with an internal error before any of the
    // program's code runs; a second start then succeeds, where giving up would show the system dialog.
    if (!created && GetLastError() == ERROR_INTERNAL_ERROR)
    {
        WriteLog("file manager not started (error %lu), starting it once more", GetLastError());
        created = CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 workingDirectory.c_str(), &startup, &info);
    }
    if (!created)
    {
        const DWORD error = GetLastError();
        WriteLog("file manager not started (error %lu)", error);
        if (seams.startFailed)
            seams.startFailed(error);
        return E_FAIL;
    }
    UniqueHandle thread(info.hThread);
    StartedProcess started(info.hProcess);
    WriteLog("file manager started: %s (process %lu%s)", LoggableText(ToUtf8(exePath)).c_str(),
             info.dwProcessId, extra.empty() ? "" : ", with the extra arguments of ORVPICK_EXTRA");
    AllowSetForegroundWindow(info.dwProcessId);
    if (seams.beforeConnect)
        seams.beforeConnect(pipe.get(), pipeName, started.get());
    if (!AwaitClient(pipe.get(), started.get(), seams.connectLimitMs, seams.connectWait))
    {
        DWORD exitCode = STILL_ACTIVE;
        if (GetExitCodeProcess(started.get(), &exitCode) && exitCode != STILL_ACTIVE)
            WriteLog("file manager %lu did not connect (it exited with code %lu)", info.dwProcessId,
                     exitCode);
        else
            WriteLog("file manager %lu did not connect (still running: ended)", info.dwProcessId);
        return E_FAIL;
    }
    if (!ClientIs(pipe.get(), info.dwProcessId))
    {
        WriteLog("pipe client is not the file manager %lu", info.dwProcessId);
        return E_FAIL;
    }
    channel.Adopt(pipe.release());
    process = started.Keep();
    return S_OK;
}

} // namespace

std::wstring BuildCommandLine(std::wstring_view exePath, std::wstring_view pipeName)
{
    return CommandLineWith(exePath, pipeName, ExtraArguments());
}

HRESULT LaunchFileManager(PipeChannel& channel, UniqueHandle& process) noexcept
{
    return LaunchFileManager(channel, process, LaunchSeams());
}

HRESULT LaunchFileManager(PipeChannel& channel, UniqueHandle& process, const LaunchSeams& seams) noexcept
{
    process.reset();
    try
    {
        return Launch(channel, process, seams);
    }
    catch (...)
    {
        // Whatever was made is closed by its owner; the run falls back to the system dialog.
        return E_FAIL;
    }
}

} // namespace orv
