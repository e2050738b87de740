#include "pipe_client.h"

#include "message_pump.h"

namespace orvtools
{

PipeClient::PipeClient()
    : readEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      writeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    readOverlapped_.hEvent = readEvent_.get();
    writeOverlapped_.hEvent = writeEvent_.get();
}

PipeClient::~PipeClient()
{
    ClosePipe();
}

DWORD PipeClient::Connect(const std::wstring& name, DWORD budgetMs)
{
    ULONGLONG giveUp = GetTickCount64() + budgetMs;
    for (;;)
    {
        pipe_.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr));
        if (pipe_)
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
        if (broken_ || !pipe_)
            return false;
        ResetEvent(writeEvent_.get());
        if (!orv::IoStarted(
                WriteFile(pipe_.get(), bytes.data(), DWORD(bytes.size()), nullptr, &writeOverlapped_)))
        {
            broken_ = true;
            return false;
        }
        for (;;)
        {
            bool reading = StartRead();
            int woke = reading ? WaitPumping({writeEvent_.get(), readEvent_.get()}, kNoDeadline)
                               : WaitPumping({writeEvent_.get()}, kNoDeadline);
            if (woke == 0)
                break;
            ReadSignalled();
        }
        orv::IoResult written = orv::CompletedIo(pipe_.get(), writeOverlapped_);
        if (!written.ok())
        {
            broken_ = true;
            return false;
        }
        bytes.remove_prefix(written.bytes);
    }
    return true;
}

bool PipeClient::StartRead()
{
    if (broken_ || !pipe_)
        return false;
    if (readPending_)
        return true;
    ResetEvent(readEvent_.get());
    if (!orv::IoStarted(ReadFile(pipe_.get(), chunk_, sizeof chunk_, nullptr, &readOverlapped_)))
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
    if (!pipe_)
        return false;
    CancelIoEx(pipe_.get(), nullptr);
    if (readPending_)
        orv::DrainIo(pipe_.get(), readOverlapped_);
    readPending_ = false;
    pipe_.reset();
    return true;
}

void PipeClient::AdoptPipe(orv::UniqueFile pipe)
{
    pipe_ = std::move(pipe);
    broken_ = false;
}

} // namespace orvtools
