// Overlapped server I/O with a time-out on every wait, so a stand-in that misbehaves fails the test
// instead of hanging it.
#include "library_side.h"

#include "wire/overlapped_io.h"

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
    connectEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    readEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    writeEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    connect_.hEvent = connectEvent_.get();
    read_.hEvent = readEvent_.get();
    write_.hEvent = writeEvent_.get();
    std::wstring name = FreshPipeName();
    if (pipeDelayMs > 0)
    {
        process_.reset(orvtest::Start(script.CommandLine(name)));
        Sleep(pipeDelayMs);
    }
    pipe_.reset(CreateNamedPipeW(name.c_str(),
                                 PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 1, 65536, 65536, 0, nullptr));
    EXPECT_TRUE(pipe_);
    // Listening before the stand-in starts, so that a client that comes and goes at once is seen too.
    if (ConnectNamedPipe(pipe_.get(), &connect_))
        connected_ = true;
    else if (GetLastError() == ERROR_IO_PENDING)
        connectPending_ = true;
    else if (GetLastError() == ERROR_PIPE_CONNECTED)
        connected_ = true;
    if (!process_)
        process_.reset(orvtest::Start(script.CommandLine(name)));
    EXPECT_TRUE(process_);
}

LibrarySide::~LibrarySide()
{
    CloseServer();
    if (process_)
    {
        EXPECT_NE(WaitForSingleObject(process_.get(), 60000), WAIT_TIMEOUT)
            << "the stand-in outlived its watchdog";
        TerminateProcess(process_.get(), 1);
    }
}

bool LibrarySide::WaitConnected(DWORD timeoutMs)
{
    if (connectPending_ && WaitForSingleObject(connect_.hEvent, timeoutMs) == WAIT_OBJECT_0)
    {
        connectPending_ = false;
        connected_ = orv::CompletedIo(pipe_.get(), connect_).ok();
    }
    return connected_;
}

void LibrarySide::StartWrite(std::string bytes)
{
    writeBytes_ = std::move(bytes);
    ResetEvent(write_.hEvent);
    writing_ = orv::IoStarted(
        WriteFile(pipe_.get(), writeBytes_.data(), DWORD(writeBytes_.size()), nullptr, &write_));
    EXPECT_TRUE(writing_) << GetLastError();
}

bool LibrarySide::WriteDone(DWORD timeoutMs)
{
    if (!writing_ || WaitForSingleObject(write_.hEvent, timeoutMs) != WAIT_OBJECT_0)
        return false;
    writing_ = false;
    orv::IoResult written = orv::CompletedIo(pipe_.get(), write_);
    return written.ok() && written.bytes == writeBytes_.size();
}

bool LibrarySide::Write(std::string bytes, DWORD timeoutMs)
{
    StartWrite(std::move(bytes));
    return WriteDone(timeoutMs);
}

bool LibrarySide::ReadSome(DWORD timeoutMs)
{
    ResetEvent(read_.hEvent);
    orv::IoResult read = orv::AwaitStarted(
        pipe_.get(), read_, ReadFile(pipe_.get(), chunk_, sizeof chunk_, nullptr, &read_), timeoutMs);
    if (!read.ok())
        return false;
    received_.append(chunk_, read.bytes);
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
    if (!pipe_)
        return;
    if (connectPending_)
        orv::DrainIo(pipe_.get(), connect_);
    connectPending_ = false;
    if (writing_)
        orv::DrainIo(pipe_.get(), write_);
    writing_ = false;
    pipe_.reset();
}

long LibrarySide::ExitCode(DWORD timeoutMs)
{
    if (!process_ || WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return long(code);
}

} // namespace standintest
