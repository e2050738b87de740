/*
 * Runs the client end of a pipe on one thread with overlapped I/O, while a derived class decides
 * how a finished read is handled. StartRead puts one read in flight, TakeIn turns its bytes into
 * messages and queues them in inbox_, and Take hands them out oldest first. WriteAll blocks its
 * caller but keeps that read cycle going. A failed operation sets broken_, which stops further
 * reads and writes until Connect succeeds again.
 */
#include "pipe_client.h"

#include "message_pump.h"

namespace orvtools
{

PipeClient::PipeClient()
    : readEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      writeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    readOverlapped_.hEvent = readEvent_;
    writeOverlapped_.hEvent = writeEvent_;
}

PipeClient::~PipeClient()
{
    ClosePipe();
    CloseHandle(readEvent_);
    CloseHandle(writeEvent_);
}

DWORD PipeClient::Connect(const std::wstring& name, DWORD budgetMs)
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
        // With no handles to wait for, this is a 20 ms pause that still dispatches window
        // messages.
        WaitPumping({}, GetTickCount64() + 20);
    }
}

bool PipeClient::Take(orv::PickerMessage& message)
{
    if (inbox_.empty())
        return false;
    message = std::move(inbox_.front());
    inbox_.pop_front();
    return true;
}

bool PipeClient::WriteAll(std::string_view bytes)
{
    while (!bytes.empty())
    {
        if (broken_ || pipe_ == INVALID_HANDLE_VALUE)
            return false;
        ResetEvent(writeEvent_);
        if (!WriteFile(pipe_, bytes.data(), DWORD(bytes.size()), nullptr, &writeOverlapped_) &&
            GetLastError() != ERROR_IO_PENDING)
        {
            broken_ = true;
            return false;
        }
        for (;;)
        {
            bool reading = StartRead();
            int woke = reading ? WaitPumping({writeEvent_, readEvent_}, kNoDeadline)
                               : WaitPumping({writeEvent_}, kNoDeadline);
            if (woke == 0)
                break;
            // ReadSignalled has to complete the read and clear readPending_. The event is
            // manual-reset, so if it stayed set this loop would spin until the write finished.
            ReadSignalled();
        }
        DWORD written = 0;
        if (!GetOverlappedResult(pipe_, &writeOverlapped_, &written, FALSE))
        {
            broken_ = true;
            return false;
        }
        // A write may take fewer bytes than offered; the outer loop sends the rest.
        bytes.remove_prefix(written);
    }
    return true;
}

bool PipeClient::StartRead()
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

void PipeClient::TakeIn(DWORD count)
{
    // A read can end in the middle of a message, so received_ lives on between calls.
    received_.Append(std::string_view(chunk_, count));
    for (const std::string& line : orv::SplitMessages(received_))
    {
        orv::PickerMessage message = orv::DecodeMessage(line);
        Arrived(message);
        inbox_.push_back(std::move(message));
    }
}

bool PipeClient::ClosePipe()
{
    if (pipe_ == INVALID_HANDLE_VALUE)
        return false;
    CancelIoEx(pipe_, nullptr);
    DWORD ignored = 0;
    // Cancelling only asks. Until the read has really ended, the system may still write to chunk_
    // and readOverlapped_, so wait for it before the handle is closed.
    if (readPending_)
        GetOverlappedResult(pipe_, &readOverlapped_, &ignored, TRUE);
    readPending_ = false;
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
    return true;
}

} // namespace orvtools
