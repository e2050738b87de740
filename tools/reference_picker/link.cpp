// Client end of the picker pipe. Reads and writes have their own OVERLAPPED and event.
#include "link.h"

#include "pump.h"

namespace reference
{

Link::Link()
    : readEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      writeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    readOverlapped_.hEvent = readEvent_;
    writeOverlapped_.hEvent = writeEvent_;
}

Link::~Link()
{
    Close();
    CloseHandle(readEvent_);
    CloseHandle(writeEvent_);
}

DWORD Link::Connect(const std::wstring& name, DWORD budgetMs)
{
    ULONGLONG giveUp = GetTickCount64() + budgetMs;
    for (;;)
    {
        pipe_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe_ != INVALID_HANDLE_VALUE)
            return 0;
        DWORD error = GetLastError();
        bool worthRetrying = error == ERROR_FILE_NOT_FOUND || error == ERROR_PIPE_BUSY;
        if (!worthRetrying || GetTickCount64() >= giveUp)
            return error;
        WaitPumping({}, GetTickCount64() + 20);
    }
}

bool Link::Send(const orv::PickerMessage& message)
{
    std::string bytes = orv::EncodeMessage(message);
    std::string_view rest = bytes;
    while (!rest.empty())
    {
        if (broken_ || pipe_ == INVALID_HANDLE_VALUE)
            return false;
        ResetEvent(writeEvent_);
        if (!WriteFile(pipe_, rest.data(), DWORD(rest.size()), nullptr, &writeOverlapped_) &&
            GetLastError() != ERROR_IO_PENDING)
        {
            broken_ = true;
            return false;
        }
        // The library may be writing to us at the same time; reading on keeps both sides moving.
        for (;;)
        {
            bool reading = Arm();
            int woke = reading ? WaitPumping({writeEvent_, readEvent_}, kNoDeadline)
                               : WaitPumping({writeEvent_}, kNoDeadline);
            if (woke == 0)
                break;
            Collect();
        }
        DWORD written = 0;
        if (!GetOverlappedResult(pipe_, &writeOverlapped_, &written, FALSE))
        {
            broken_ = true;
            return false;
        }
        rest.remove_prefix(written);
    }
    return true;
}

bool Link::Arm()
{
    if (broken_ || pipe_ == INVALID_HANDLE_VALUE)
        return false;
    if (readPending_)
        return true;
    ResetEvent(readEvent_);
    if (!ReadFile(pipe_, chunk_, sizeof chunk_, nullptr, &readOverlapped_) &&
        GetLastError() != ERROR_IO_PENDING)
    {
        broken_ = true;
        return false;
    }
    readPending_ = true;
    return true;
}

void Link::Collect()
{
    if (!readPending_)
        return;
    DWORD count = 0;
    if (!GetOverlappedResult(pipe_, &readOverlapped_, &count, FALSE))
    {
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            return;
        readPending_ = false;
        broken_ = true;
        return;
    }
    readPending_ = false;
    received_.Append(std::string_view(chunk_, count));
    for (const std::string& line : orv::SplitMessages(received_))
        inbox_.push_back(orv::DecodeMessage(line));
}

bool Link::Take(orv::PickerMessage& message)
{
    if (inbox_.empty())
        return false;
    message = std::move(inbox_.front());
    inbox_.pop_front();
    return true;
}

void Link::Close()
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
    broken_ = true;
}

} // namespace reference
