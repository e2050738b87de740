// Client end of the picker pipe. Reads and writes have their own OVERLAPPED and event, so a read can
// stay outstanding while a write waits.
#include "pipe_peer.h"

#include "window_pump.h"

namespace standin
{

std::string WireForm(const orv::PickerMessage& message)
{
    std::string wire = orv::EncodeMessage(message);
    wire.pop_back();
    return wire;
}

PipePeer::PipePeer(Transcript& transcript)
    : transcript_(transcript), readEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      writeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    readOverlapped_.hEvent = readEvent_;
    writeOverlapped_.hEvent = writeEvent_;
}

PipePeer::~PipePeer()
{
    Close();
    CloseHandle(readEvent_);
    CloseHandle(writeEvent_);
}

DWORD PipePeer::Connect(const std::wstring& name, DWORD budgetMs)
{
    ULONGLONG giveUp = GetTickCount64() + budgetMs;
    for (;;)
    {
        pipe_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe_ != INVALID_HANDLE_VALUE)
        {
            broken_ = false;
            return 0;
        }
        DWORD error = GetLastError();
        bool worthRetrying = error == ERROR_FILE_NOT_FOUND || error == ERROR_PIPE_BUSY;
        if (!worthRetrying || GetTickCount64() >= giveUp)
            return error;
        WaitPumping({}, GetTickCount64() + 20);
    }
}

PipePeer::Result PipePeer::Write(std::string_view bytes)
{
    while (!bytes.empty())
    {
        if (broken_ || pipe_ == INVALID_HANDLE_VALUE)
            return Result::Broken;
        ResetEvent(writeEvent_);
        if (!WriteFile(pipe_, bytes.data(), DWORD(bytes.size()), nullptr, &writeOverlapped_) &&
            GetLastError() != ERROR_IO_PENDING)
        {
            broken_ = true;
            return Result::Broken;
        }
        for (;;)
        {
            StartRead();
            int woke = readPending_ ? WaitPumping({writeEvent_, readEvent_}, kForever)
                                    : WaitPumping({writeEvent_}, kForever);
            if (woke == 0)
                break;
            FinishRead(false);
        }
        DWORD written = 0;
        if (!GetOverlappedResult(pipe_, &writeOverlapped_, &written, FALSE))
        {
            broken_ = true;
            return Result::Broken;
        }
        bytes.remove_prefix(written);
    }
    return Result::Done;
}

PipePeer::Result PipePeer::Receive(orv::PickerMessage& message, ULONGLONG deadline)
{
    for (;;)
    {
        if (!inbox_.empty())
        {
            message = std::move(inbox_.front());
            inbox_.pop_front();
            return Result::Done;
        }
        StartRead();
        if (!readPending_)
            return Result::Broken;
        if (WaitPumping({readEvent_}, deadline) < 0)
            return Result::TimedOut;
        FinishRead(false);
    }
}

void PipePeer::StopReading()
{
    if (!readPending_)
        return;
    CancelIoEx(pipe_, &readOverlapped_);
    FinishRead(true);
}

void PipePeer::Close()
{
    if (pipe_ == INVALID_HANDLE_VALUE)
        return;
    CancelIoEx(pipe_, nullptr);
    DWORD ignored = 0;
    if (readPending_)
        GetOverlappedResult(pipe_, &readOverlapped_, &ignored, TRUE);
    readPending_ = false;
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
    received_.Clear();
    inbox_.clear();
}

void PipePeer::StartRead()
{
    if (readPending_ || broken_ || pipe_ == INVALID_HANDLE_VALUE)
        return;
    ResetEvent(readEvent_);
    if (!ReadFile(pipe_, chunk_, sizeof chunk_, nullptr, &readOverlapped_) &&
        GetLastError() != ERROR_IO_PENDING)
    {
        broken_ = true;
        return;
    }
    readPending_ = true;
}

void PipePeer::FinishRead(bool wait)
{
    readPending_ = false;
    DWORD count = 0;
    if (!GetOverlappedResult(pipe_, &readOverlapped_, &count, wait ? TRUE : FALSE))
    {
        // A cancelled read lost nothing; any other failure is the other end going away.
        if (GetLastError() != ERROR_OPERATION_ABORTED)
            broken_ = true;
        return;
    }
    received_.Append(std::string_view(chunk_, count));
    for (const std::string& line : orv::SplitMessages(received_))
    {
        orv::PickerMessage message = orv::DecodeMessage(line);
        transcript_.Line(WireForm(message));
        inbox_.push_back(std::move(message));
    }
}

} // namespace standin
