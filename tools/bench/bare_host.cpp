/*
 * Runs one peer process at the far end of one named pipe: Start makes the pipe, launches the peer
 * with the pipe's name on its command line and waits for it to connect. Write and ReadLine then
 * move raw bytes until Finish closes the pipe and waits for the peer. The transfers are overlapped
 * but waited for on the spot, so callers see plain blocking calls. Bytes read past the end of a
 * line stay in pending_ for the next ReadLine.
 */
#include "bare_host.h"

#include "peer/private_pipe.h"

#include <algorithm>
#include <cwchar>

namespace orvbench
{

namespace
{

constexpr DWORD kChunkBytes = 16384;

// Returns only when the transfer has ended, whether it finished at once or was pending, so the
// caller's OVERLAPPED and buffer may live on the stack.
bool Await(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, DWORD& count)
{
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    return GetOverlappedResult(pipe, &overlapped, &count, TRUE) != FALSE;
}

} // namespace

BareHost::BareHost()
    : readEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      writeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

BareHost::~BareHost()
{
    Finish();
    CloseHandle(readEvent_);
    CloseHandle(writeEvent_);
}

bool BareHost::Start(const std::wstring& exePath, const std::wstring& extra)
{
    static LONG run = 0;
    wchar_t name[128];
    std::swprintf(name, 128, L"\\\\.\\pipe\\orvbench-%lu-%lu-%ld", GetCurrentProcessId(), GetTickCount(),
                  InterlockedIncrement(&run));
    // The library's buffer sizes: the same bytes meet the same pipe.
    pipe_ = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                             orv::kPipeOutBytes, orv::kPipeInBytes, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE)
        return false;
    std::wstring commandLine = L"\"" + exePath + L"\" --picker " + name + L" " + extra;
    std::wstring folder = exePath.substr(0, exePath.find_last_of(L'\\'));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &info))
        return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = readEvent_;
    if (ConnectNamedPipe(pipe_, &overlapped) || GetLastError() == ERROR_PIPE_CONNECTED)
        return true;
    if (GetLastError() != ERROR_IO_PENDING)
        return false;
    if (WaitForSingleObject(readEvent_, 15000) == WAIT_OBJECT_0)
        return true;
    // The OVERLAPPED is in this stack frame, so the cancelled connect must have ended before the
    // return; the waiting call below sees to that.
    CancelIoEx(pipe_, &overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(pipe_, &overlapped, &ignored, TRUE);
    return false;
}

bool BareHost::Write(std::string_view bytes)
{
    while (!bytes.empty())
    {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = writeEvent_;
        DWORD count = 0;
        BOOL started = WriteFile(pipe_, bytes.data(), DWORD(bytes.size()), nullptr, &overlapped);
        if (!Await(pipe_, overlapped, started, count))
            return false;
        bytes.remove_prefix(count);
    }
    return true;
}

bool BareHost::ReadLine(std::string& line)
{
    for (;;)
    {
        // Bytes before searched_ are known to hold no LF and are not scanned again. With "ab"
        // pending and "c\nd" arriving, the search starts at 2, finds the LF at 3, returns "abc"
        // and sets start_ to 4.
        size_t lf = pending_.find('\n', std::max(start_, searched_));
        if (lf != std::string::npos)
        {
            line.assign(pending_, start_, lf - start_);
            start_ = lf + 1;
            return true;
        }
        pending_.erase(0, start_);
        start_ = 0;
        searched_ = pending_.size();
        char chunk[kChunkBytes];
        OVERLAPPED overlapped = {};
        overlapped.hEvent = readEvent_;
        DWORD count = 0;
        BOOL started = ReadFile(pipe_, chunk, kChunkBytes, nullptr, &overlapped);
        if (!Await(pipe_, overlapped, started, count) || count == 0)
            return false;
        pending_.append(chunk, count);
    }
}

void BareHost::Finish()
{
    // The pipe goes first, so a peer still reading sees its end; the wait that follows lasts at
    // most 30 seconds.
    if (pipe_ != INVALID_HANDLE_VALUE)
    {
        CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }
    if (process_)
    {
        WaitForSingleObject(process_, 30000);
        CloseHandle(process_);
        process_ = nullptr;
    }
    pending_.clear();
    start_ = 0;
    searched_ = 0;
}

} // namespace orvbench
