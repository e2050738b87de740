// The pipe admits only this user and SYSTEM, and a connection counts only when its client is the
// process the run expects.
#include "peer/private_pipe.h"

#include "base/log.h"
#include "base/token_facts.h"
#include "wire/overlapped_io.h"

#include <sddl.h>

#include <cwchar>

namespace orv
{

// Creates a named pipe for one expected client and waits for that client to connect.
// CreatePrivatePipe draws a fresh counter value, builds the name from it and creates the pipe
// under an access list made from the process's own user. The caller then waits with AwaitClient,
// which polls and reports only whether someone connected, or with AwaitClientWithin, which returns
// the client's process id. After AwaitClient, who connected is still open until ClientIs compares
// the ids. The counter is the only state shared between calls.
volatile LONG PrivatePipeCounter = 0;

namespace
{

constexpr DWORD kPipeNameUnits = 128;
// FILE_FLAG_FIRST_PIPE_INSTANCE makes the creation fail when a pipe of this name already exists,
// so this process never adds an instance to a pipe that another one made.
constexpr DWORD kPipeOpenMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
constexpr DWORD kPipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;

// "D:P(A;;GA;;;<user>)(A;;GA;;;SY)": a protected DACL for the process's user and SYSTEM only.
UniqueLocalMem<void> OwnerOnlyDescriptor()
{
    std::wstring user = ProcessUserSid(GetCurrentProcess());
    // An empty descriptor makes CreateOwnerOnlyPipe give up; a null one passed on would mean the
    // default access list.
    if (user.empty())
        return {};
    std::wstring sddl = L"D:P(A;;GA;;;" + user + L")(A;;GA;;;SY)";
    UniqueLocalMem<void> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor.put(),
                                                              nullptr))
        return {};
    return descriptor;
}

UniqueFile CreateOwnerOnlyPipe(const std::wstring& name)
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

std::wstring FormatPipeName(DWORD processId, DWORD ticks, LONG run)
{
    wchar_t name[kPipeNameUnits];
    // Process 1234 at tick 5000 with run 1 gets \\.\pipe\orvpicker-1234-5000-1.
    std::swprintf(name, kPipeNameUnits, L"\\\\.\\pipe\\orvpicker-%lu-%lu-%ld", processId, ticks, run);
    return name;
}

UniqueFile CreatePrivatePipe(std::wstring& name)
{
    // The increment returns the new value atomically, so two threads in the same tick still get
    // different names.
    LONG run = InterlockedIncrement(&PrivatePipeCounter);
    name = FormatPipeName(GetCurrentProcessId(), GetTickCount(), run);
    return CreateOwnerOnlyPipe(name);
}

DWORD PipeClientId(HANDLE pipe)
{
    ULONG client = 0;
    return GetNamedPipeClientProcessId(pipe, &client) ? DWORD(client) : 0;
}

bool ClientIs(HANDLE pipe, DWORD processId)
{
    DWORD client = PipeClientId(pipe);
    // 0 is PipeClientId's failure value, so a failed query does not match even an expected id of
    // 0.
    return client != 0 && client == processId;
}

bool AwaitClient(HANDLE pipe, HANDLE process, DWORD limitMs, const ConnectWaitFn& wait)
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
    // WaitForMultipleObjects reports the lowest signalled index, so a finished connect wins over a
    // process exit seen in the same wait.
    HANDLE waits[] = {connected.get(), process};
    for (;;)
    {
        DWORD waited =
            wait ? wait(2, waits, kConnectPollMs) : WaitForMultipleObjects(2, waits, FALSE, kConnectPollMs);
        if (waited == WAIT_OBJECT_0)
        {
            IoResult connect = CompletedIo(pipe, overlapped);
            if (connect.ok())
                return true;
            WriteLog("connect failed (error %lu)", connect.error);
            break;
        }
        if (waited == WAIT_FAILED)
        {
            WriteLog("connect wait failed (error %lu)", GetLastError());
            break;
        }
        // The clock is read only after a wait, so the limit can be overrun by about one poll:
        // 15000 ms may become 15200.
        if (waited == WAIT_OBJECT_0 + 1 || GetTickCount64() - start > limitMs)
            break;
    }
    // The connect still uses overlapped and its event until the cancellation completes.
    DrainIo(pipe, overlapped);
    return false;
}

DWORD AwaitClientWithin(HANDLE pipe, HANDLE process, DWORD limitMs)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event)
        return 0;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    BOOL connected = ConnectNamedPipe(pipe, &overlapped);
    // A client that connected before the call shows up as ERROR_PIPE_CONNECTED and needs no wait.
    if (!connected && GetLastError() != ERROR_PIPE_CONNECTED &&
        !AwaitStarted(pipe, overlapped, connected, limitMs, process).ok())
        return 0;
    return PipeClientId(pipe);
}

} // namespace orv
