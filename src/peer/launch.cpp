// Starting the file manager on a private pipe. The pipe admits only this user and SYSTEM, and the
// connection counts only when its client is the process just started.
#include "peer/launch.h"

#include "base/user_registry.h"
#include "text/path_text.h"
#include "text/utf.h"
#include "base/elevation.h"
#include "base/log.h"
#include "base/module_state.h"

#include <sddl.h>

#include <cwchar>
#include <utility>
#include <vector>

namespace orv
{

volatile LONG PickerRunCounter = 0;

namespace
{

constexpr DWORD kExeUnits = 260;
constexpr DWORD kExtraUnits = 1024;
constexpr DWORD kPipeNameUnits = 128;
constexpr DWORD kPipeOpenMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
constexpr DWORD kPipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;

bool IsSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The variable's value when it is set, not empty, and fits in units with its terminator. A value
// that does not fit makes the call return the size it needs, which is not a length.
std::wstring ReadEnvironment(const wchar_t* name, DWORD units, bool* tooLong = nullptr)
{
    std::vector<wchar_t> buffer(units);
    DWORD length = GetEnvironmentVariableW(name, buffer.data(), units);
    if (tooLong)
        *tooLong = length >= units;
    if (length == 0 || length >= units)
        return {};
    return std::wstring(buffer.data(), length);
}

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

FileManagerCandidate Judge(const char* source, std::wstring path)
{
    CandidateVerdict verdict = CandidateVerdict::Chosen;
    if (path.empty())
        verdict = CandidateVerdict::NotSet;
    else if (!IsAbsolutePath(path))
        verdict = CandidateVerdict::NotAbsolute;
    else if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        verdict = CandidateVerdict::Missing;
    return {source, std::move(path), verdict};
}

// "D:P(A;;GA;;;<user>)(A;;GA;;;SY)": a protected DACL for the process's user and SYSTEM only.
UniqueLocalMem<void> OwnerOnlyDescriptor()
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return {};
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER))
        return {};
    std::vector<BYTE> user(size);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return {};
    UniqueLocalMem<wchar_t> sidText;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, sidText.put()))
        return {};
    std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sidText.get()) + L")(A;;GA;;;SY)";
    UniqueLocalMem<void> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor.put(),
                                                              nullptr))
        return {};
    return descriptor;
}

UniqueFile CreatePickerPipe(const std::wstring& name)
{
    UniqueLocalMem<void> descriptor = OwnerOnlyDescriptor();
    if (!descriptor)
        return UniqueFile();
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor.get();
    return UniqueFile(CreateNamedPipeW(name.c_str(), kPipeOpenMode, kPipeMode, 1, kPipeOutBytes, kPipeInBytes,
                                       0, &attributes));
}

} // namespace

UniqueFile CreatePrivatePipe(std::wstring& name)
{
    LONG run = InterlockedIncrement(&PickerRunCounter);
    name = FormatPipeName(GetCurrentProcessId(), GetTickCount(), run);
    return CreatePickerPipe(name);
}

bool ClientIs(HANDLE pipe, DWORD processId)
{
    ULONG client = 0;
    return GetNamedPipeClientProcessId(pipe, &client) && client == processId;
}

namespace
{

// Waits for a client while watching the process; false when it exits first, the limit passes or a
// wait fails (retried at once, it would only spin until the limit).
bool AwaitClient(HANDLE pipe, HANDLE process, const LaunchSeams& seams)
{
    UniqueHandle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!connected)
        return false;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = connected.get();
    if (ConnectNamedPipe(pipe, &overlapped))
        return true;
    DWORD error = GetLastError();
    // The client may already have connected between the pipe's creation and this call.
    if (error == ERROR_PIPE_CONNECTED)
        return true;
    if (error != ERROR_IO_PENDING)
    {
        WriteLog("connect failed (error %lu)", error);
        return false;
    }
    ULONGLONG start = GetTickCount64();
    HANDLE waits[] = {connected.get(), process};
    DWORD ignored = 0;
    for (;;)
    {
        DWORD waited = seams.connectWait ? seams.connectWait(2, waits, kConnectPollMs)
                                         : WaitForMultipleObjects(2, waits, FALSE, kConnectPollMs);
        if (waited == WAIT_OBJECT_0)
        {
            if (GetOverlappedResult(pipe, &overlapped, &ignored, FALSE))
                return true;
            WriteLog("connect failed (error %lu)", GetLastError());
            break;
        }
        if (waited == WAIT_FAILED)
        {
            WriteLog("connect wait failed (error %lu)", GetLastError());
            break;
        }
        if (waited == WAIT_OBJECT_0 + 1 || GetTickCount64() - start > seams.connectLimitMs)
            break;
    }
    // The connect still uses overlapped and its event until the cancellation completes.
    CancelIoEx(pipe, &overlapped);
    GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
    return false;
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

HRESULT Launch(PipeChannel& channel, UniqueHandle& process, const LaunchSeams& seams)
{
    std::wstring exePath;
    for (const FileManagerCandidate& candidate : FileManagerCandidates(IsElevatedProcess(), LibraryPath()))
    {
        if (candidate.verdict == CandidateVerdict::Chosen)
            exePath = candidate.path;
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
    CloseHandle(info.hThread);
    StartedProcess started(info.hProcess);
    WriteLog("file manager started: %s (process %lu%s)", LoggableText(ToUtf8(exePath)).c_str(), info.dwProcessId,
             extra.empty() ? "" : ", with the extra arguments of ORVPICK_EXTRA");
    AllowSetForegroundWindow(info.dwProcessId);
    if (seams.beforeConnect)
        seams.beforeConnect(pipe.get(), pipeName, started.get());
    if (!AwaitClient(pipe.get(), started.get(), seams))
    {
        DWORD exitCode = STILL_ACTIVE;
        if (GetExitCodeProcess(started.get(), &exitCode) && exitCode != STILL_ACTIVE)
            WriteLog("file manager %lu did not connect (it exited with code %lu)", info.dwProcessId, exitCode);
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

bool IsAbsolutePath(std::wstring_view path)
{
    if (path.size() >= 3 && path[1] == L':' && IsSlash(path[2]))
    {
        wchar_t drive = path[0];
        return (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
    }
    return path.size() >= 3 && IsSlash(path[0]) && IsSlash(path[1]) && !IsSlash(path[2]);
}

std::wstring DefaultFileManagerPath(std::wstring_view modulePath)
{
    return DirectoryOf(modulePath) + L"\\orv.exe";
}

std::vector<FileManagerCandidate> FileManagerCandidates(bool elevated, std::wstring_view modulePath)
{
    std::vector<FileManagerCandidate> candidates;
    bool tooLong = false;
    std::wstring fromEnvironment = ReadEnvironment(L"ORVPICK_EXE", kExeUnits, &tooLong);
    // An elevated host starts only the file manager installed beside the library, and does not so
    // much as look at the user's paths (a UNC path would reach out to another machine).
    if (elevated)
    {
        candidates.push_back({"ORVPICK_EXE", fromEnvironment, CandidateVerdict::IgnoredElevated});
        candidates.push_back({"Exe", ReadUserRegistryText(kSettingsKey, L"Exe"), CandidateVerdict::IgnoredElevated});
        for (FileManagerCandidate& candidate : candidates)
        {
            if (candidate.path.empty())
                candidate.verdict = CandidateVerdict::NotSet;
        }
        if (tooLong)
            candidates.front().verdict = CandidateVerdict::IgnoredElevated;
    }
    else
    {
        candidates.push_back(Judge("ORVPICK_EXE", std::move(fromEnvironment)));
        if (tooLong)
            candidates.back().verdict = CandidateVerdict::TooLong;
        if (candidates.back().verdict == CandidateVerdict::Chosen)
            return candidates;
        candidates.push_back(Judge("Exe", ReadUserRegistryText(kSettingsKey, L"Exe")));
        if (candidates.back().verdict == CandidateVerdict::Chosen)
            return candidates;
    }
    candidates.push_back(
        Judge("beside the library", modulePath.empty() ? std::wstring() : DefaultFileManagerPath(modulePath)));
    return candidates;
}

const char* CandidateVerdictText(CandidateVerdict verdict)
{
    switch (verdict)
    {
    case CandidateVerdict::Chosen:
        return "chosen";
    case CandidateVerdict::NotSet:
        return "not set";
    case CandidateVerdict::TooLong:
        return "too long";
    case CandidateVerdict::NotAbsolute:
        return "not an absolute path";
    case CandidateVerdict::Missing:
        return "does not exist";
    case CandidateVerdict::IgnoredElevated:
        return "ignored in an elevated program";
    }
    return "?";
}

std::wstring LibraryPath()
{
    // A path cut short by the buffer names another folder.
    wchar_t modulePath[MAX_PATH];
    DWORD length = GetModuleFileNameW(ModuleInstance, modulePath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(modulePath, length);
}

std::wstring FindFileManager()
{
    std::vector<FileManagerCandidate> candidates = FileManagerCandidates(IsElevatedProcess(), LibraryPath());
    if (candidates.back().verdict != CandidateVerdict::Chosen)
        return {};
    return candidates.back().path;
}

std::wstring FormatPipeName(DWORD processId, DWORD ticks, LONG run)
{
    wchar_t name[kPipeNameUnits];
    std::swprintf(name, kPipeNameUnits, L"\\\\.\\pipe\\orvpicker-%lu-%lu-%ld", processId, ticks, run);
    return name;
}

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
