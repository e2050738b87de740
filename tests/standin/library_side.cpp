// Overlapped server I/O with a time-out on every wait, so a stand-in that misbehaves fails the test
// instead of hanging it.
#include "library_side.h"

#include <gtest/gtest.h>

namespace standintest
{
namespace
{

// The process id keeps names apart between test programs running side by side, the counter between
// pipes of one process: process 1234 gets names ending in "-1234-1", then "-1234-2".
std::wstring FreshPipeName()
{
    static LONG counter = 0;
    return L"\\\\.\\pipe\\orvstandin-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&counter));
}

} // namespace

LibrarySide::LibrarySide(const orvtest::StandinScript& script, DWORD pipeDelayMs)
{
    // Manual-reset events stay signalled after a wait, so a completion is not lost to whichever
    // call happens to see it first.
    connect_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    read_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    write_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::wstring name = FreshPipeName();
    if (pipeDelayMs > 0)
    {
        process_ = orvtest::Start(script.CommandLine(name));
        Sleep(pipeDelayMs);
    }
    // One instance only, and creation fails if the name already exists. Byte mode keeps no message
    // boundaries, so Receive has to split at line feeds itself.
    pipe_ = CreateNamedPipeW(name.c_str(),
                             PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                             65536, 65536, 0, nullptr);
    EXPECT_NE(pipe_, INVALID_HANDLE_VALUE);
    // Listening before the stand-in starts, so that a client that comes and goes at once is seen too.
    if (ConnectNamedPipe(pipe_, &connect_))
        connected_ = true;
    else if (GetLastError() == ERROR_IO_PENDING)
        connectPending_ = true;
    else if (GetLastError() == ERROR_PIPE_CONNECTED)
        connected_ = true;
    if (!process_)
        process_ = orvtest::Start(script.CommandLine(name));
    EXPECT_NE(process_, nullptr);
}

LibrarySide::~LibrarySide()
{
    CloseServer();
    if (process_)
    {
        EXPECT_NE(WaitForSingleObject(process_, 60000), WAIT_TIMEOUT) << "the stand-in outlived its watchdog";
        TerminateProcess(process_, 1);
        CloseHandle(process_);
    }
    CloseHandle(connect_.hEvent);
    CloseHandle(read_.hEvent);
    CloseHandle(write_.hEvent);
}

bool LibrarySide::WaitConnected(DWORD timeoutMs)
{
    // A time-out leaves connectPending_ set, so the call can be repeated.
    if (connectPending_ && WaitForSingleObject(connect_.hEvent, timeoutMs) == WAIT_OBJECT_0)
    {
        connectPending_ = false;
        DWORD ignored = 0;
        connected_ = GetOverlappedResult(pipe_, &connect_, &ignored, FALSE) != FALSE;
    }
    return connected_;
}

void LibrarySide::StartWrite(std::string bytes)
{
    // The system reads the buffer after this method has returned, so the bytes live in a member.
    // Start no second write before WriteDone has seen the first one finish.
    writeBytes_ = std::move(bytes);
    ResetEvent(write_.hEvent);
    writing_ = WriteFile(pipe_, writeBytes_.data(), DWORD(writeBytes_.size()), nullptr, &write_) ||
               GetLastError() == ERROR_IO_PENDING;
    EXPECT_TRUE(writing_) << GetLastError();
}

bool LibrarySide::WriteDone(DWORD timeoutMs)
{
    // After a time-out the write is still under way and may be asked about again; once its result
    // has been taken, further calls return false.
    if (!writing_ || WaitForSingleObject(write_.hEvent, timeoutMs) != WAIT_OBJECT_0)
        return false;
    writing_ = false;
    DWORD written = 0;
    return GetOverlappedResult(pipe_, &write_, &written, FALSE) && written == writeBytes_.size();
}

bool LibrarySide::Write(std::string bytes, DWORD timeoutMs)
{
    StartWrite(std::move(bytes));
    return WriteDone(timeoutMs);
}

bool LibrarySide::ReadSome(DWORD timeoutMs)
{
    ResetEvent(read_.hEvent);
    if (!ReadFile(pipe_, chunk_, sizeof chunk_, nullptr, &read_) && GetLastError() != ERROR_IO_PENDING)
        return false;
    DWORD got = 0;
    if (WaitForSingleObject(read_.hEvent, timeoutMs) != WAIT_OBJECT_0)
    {
        // The read must be over before chunk_ and read_ are used again, hence the blocking call
        // after the cancel. Bytes that arrived just before the cancel are kept for the next
        // caller, although this call reports false.
        CancelIoEx(pipe_, &read_);
        if (GetOverlappedResult(pipe_, &read_, &got, TRUE))
            received_.append(chunk_, got);
        return false;
    }
    if (!GetOverlappedResult(pipe_, &read_, &got, FALSE))
        return false;
    received_.append(chunk_, got);
    return true;
}

std::string LibrarySide::Read(std::size_t count, DWORD timeoutMs)
{
    // One deadline covers all the reads: with 1000 ms allowed and 300 spent, the next ReadSome
    // gets 700.
    ULONGLONG giveUp = GetTickCount64() + timeoutMs;
    while (received_.size() < count)
    {
        ULONGLONG now = GetTickCount64();
        if (now >= giveUp || !ReadSome(DWORD(giveUp - now)))
            break;
    }
    // Surplus bytes stay for the next call: with 5 received and a count of 3, 2 remain.
    std::string bytes = received_.substr(0, count);
    received_.erase(0, bytes.size());
    return bytes;
}

std::optional<orv::PickerMessage> LibrarySide::Receive(DWORD timeoutMs)
{
    ULONGLONG giveUp = GetTickCount64() + timeoutMs;
    for (;;)
    {
        // Buffered data is searched before the clock is checked, so a complete line is returned
        // even with a time-out of 0. An unfinished line stays in received_.
        std::size_t lf = received_.find('\n');
        if (lf != std::string::npos)
        {
            orv::PickerMessage message = orv::DecodeMessage(std::string_view(received_).substr(0, lf));
            received_.erase(0, lf + 1);
            return message;
        }
        ULONGLONG now = GetTickCount64();
        if (now >= giveUp || !ReadSome(DWORD(giveUp - now)))
            return std::nullopt;
    }
}

void LibrarySide::CloseServer()
{
    // Makes a second call harmless, such as the destructor's after a test has closed the pipe.
    if (pipe_ == INVALID_HANDLE_VALUE)
        return;
    // Cancelling only requests the end of the operations; the blocking calls below wait until the
    // system has let go of connect_, write_ and writeBytes_.
    CancelIoEx(pipe_, nullptr);
    DWORD ignored = 0;
    if (connectPending_)
        GetOverlappedResult(pipe_, &connect_, &ignored, TRUE);
    connectPending_ = false;
    if (writing_)
        GetOverlappedResult(pipe_, &write_, &ignored, TRUE);
    writing_ = false;
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
}

long LibrarySide::ExitCode(DWORD timeoutMs)
{
    // Also -1 when no process was started.
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return long(code);
}

} // namespace standintest
