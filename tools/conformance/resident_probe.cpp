// Every wait here is overlapped and cancelled at its deadline, as the library's are: a resident that
// stops answering costs the check its time, never a hang.
#include "resident_probe.h"

#include "wire_rules.h"

#include "peer/launch.h"
#include "text/utf.h"

namespace conformance
{
namespace
{

// Waits for an overlapped operation until `ms`; a late one is cancelled. Bytes moved, or false.
bool Finish(HANDLE pipe, OVERLAPPED& overlapped, DWORD ms, DWORD& count, bool& timedOut)
{
    timedOut = false;
    if (WaitForSingleObject(overlapped.hEvent, ms) != WAIT_OBJECT_0)
    {
        timedOut = true;
        CancelIoEx(pipe, &overlapped);
    }
    bool ok = GetOverlappedResult(pipe, &overlapped, &count, TRUE) != FALSE;
    return ok && !timedOut;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter)
{
    auto* found = reinterpret_cast<std::pair<DWORD, std::set<HWND>*>*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == found->first)
        found->second->insert(window);
    return TRUE;
}

} // namespace

orv::UniqueFile OpenResident(const std::wstring& name, DWORD waitMs, DWORD& error)
{
    ULONGLONG giveUp = GetTickCount64() + waitMs;
    for (;;)
    {
        orv::UniqueFile pipe(CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                         nullptr));
        if (pipe)
            return pipe;
        error = GetLastError();
        ULONGLONG now = GetTickCount64();
        if (error != ERROR_PIPE_BUSY || now >= giveUp)
            return {};
        WaitNamedPipeW(name.c_str(), DWORD(giveUp - now));
    }
}

bool NameServed(const std::wstring& name, DWORD waitMs)
{
    ULONGLONG giveUp = GetTickCount64() + waitMs;
    for (;;)
    {
        if (WaitNamedPipeW(name.c_str(), 50))
            return true;
        if (GetTickCount64() >= giveUp)
            return false;
        Sleep(20);
    }
}

bool WriteWithin(HANDLE pipe, std::string_view bytes, DWORD ms)
{
    orv::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    if (!WriteFile(pipe, bytes.data(), DWORD(bytes.size()), nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING)
        return false;
    DWORD count = 0;
    bool timedOut = false;
    return Finish(pipe, overlapped, ms, count, timedOut) && count == bytes.size();
}

LineEnd ReadLineWithin(HANDLE pipe, std::string& line, DWORD ms, size_t limit)
{
    line.clear();
    orv::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ULONGLONG giveUp = GetTickCount64() + ms;
    char chunk[1024];
    for (;;)
    {
        if (size_t end = line.find('\n'); end != std::string::npos)
        {
            line.resize(end);
            return LineEnd::Line;
        }
        if (line.size() > limit)
            return LineEnd::TooLong;
        ULONGLONG now = GetTickCount64();
        if (now >= giveUp)
            return LineEnd::Timeout;
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event.get();
        ResetEvent(event.get());
        if (!ReadFile(pipe, chunk, sizeof chunk, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
            return LineEnd::Broken;
        DWORD count = 0;
        bool timedOut = false;
        if (!Finish(pipe, overlapped, DWORD(giveUp - now), count, timedOut))
            return timedOut ? LineEnd::Timeout : LineEnd::Broken;
        line.append(chunk, count);
    }
}

PrivatePipe::PrivatePipe() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    pipe_ = orv::CreatePrivatePipe(name_);
    if (!pipe_)
        return;
    overlapped_.hEvent = event_.get();
    if (ConnectNamedPipe(pipe_.get(), &overlapped_))
        connected_ = true;
    else if (GetLastError() == ERROR_PIPE_CONNECTED)
        connected_ = true;
    else
        pending_ = GetLastError() == ERROR_IO_PENDING;
}

PrivatePipe::~PrivatePipe()
{
    if (pending_)
    {
        CancelIoEx(pipe_.get(), &overlapped_);
        DWORD ignored = 0;
        GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
    }
}

DWORD PrivatePipe::AwaitClient(DWORD ms)
{
    if (pending_)
    {
        DWORD ignored = 0;
        bool timedOut = false;
        connected_ = Finish(pipe_.get(), overlapped_, ms, ignored, timedOut);
        pending_ = false;
    }
    ULONG client = 0;
    if (!connected_ || !GetNamedPipeClientProcessId(pipe_.get(), &client))
        return 0;
    return client;
}

void PrivatePipe::MoveTo(orv::PipeChannel& channel)
{
    channel.Adopt(pipe_.release());
}

std::set<HWND> WindowsOf(DWORD processId)
{
    std::set<HWND> windows;
    std::pair<DWORD, std::set<HWND>*> found(processId, &windows);
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
    return windows;
}

bool ResidentSession::SendRequest(const std::wstring& folder)
{
    std::string request;
    orv::AppendMessage(request, {"mode", "open"});
    orv::AppendMessage(request, {"client", "orv_conformance.exe"});
    orv::AppendMessage(request, {"owner", "0"});
    orv::AppendMessage(request, {"options", "1808"});
    orv::AppendMessage(request, {"title", "orv conformance, resident"});
    orv::AppendMessage(request, {"folder", orv::ToUtf8(folder)});
    orv::AppendMessage(request, {"filename", ""});
    orv::AppendMessage(request, {"types", "Text", "*.txt", "All", "*.*"});
    orv::AppendMessage(request, {"type", "1"});
    std::string controls;
    orv::AppendMessage(controls, {"ctlreset"});
    orv::AppendMessage(controls, {"ctldone"});
    channel_.WatchProcess(nullptr);
    return channel_.Write(request) && channel_.Write(controls) && channel_.Write(orv::EncodeMessage({"go"}));
}

bool ResidentSession::Next(orv::PickerMessage& message, ULONGLONG deadline)
{
    for (;;)
    {
        if (size_t end = raw_.find('\n'); end != std::string::npos)
        {
            std::string line = raw_.substr(0, end);
            raw_.erase(0, end + 1);
            ++messages_;
            for (const std::string& problem : CheckLine(line, message))
                problems_.push_back(problem + ": " + Shown(line));
            return true;
        }
        if (broken_)
            return false;
        channel_.StartRead();
        ULONGLONG now = GetTickCount64();
        if (!channel_.broken() && now < deadline &&
            WaitForSingleObject(channel_.readEvent(), DWORD(deadline - now)) == WAIT_OBJECT_0)
        {
            channel_.FinishRead();
            raw_ += channel_.receiveBuffer().Pending();
            channel_.receiveBuffer().Clear();
        }
        if (channel_.broken())
            broken_ = true;
        else if (GetTickCount64() >= deadline)
            return false;
    }
}

bool ResidentSession::AwaitVerb(std::initializer_list<const char*> verbs, orv::PickerMessage& message,
                                ULONGLONG deadline)
{
    while (Next(message, deadline))
    {
        for (const char* verb : verbs)
        {
            if (message[0] == verb)
                return true;
        }
    }
    return false;
}

void ResidentSession::Close()
{
    channel_.Write(orv::EncodeMessage({"close"}));
    channel_.CloseChannel();
}

} // namespace conformance
