// Every wait here is bounded, as the library's are: a resident that stops answering costs the check
// its time, never a hang.
#include "resident_probe.h"

#include "wire_rules.h"

#include "peer/private_pipe.h"

namespace conformance
{
namespace
{

// The parameter points to a pair, the process id to match and the set to fill; returning TRUE
// keeps EnumWindows going.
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

bool NameServed(const std::wstring& name, DWORD waitMs)
{
    ULONGLONG giveUp = GetTickCount64() + waitMs;
    for (;;)
    {
        if (WaitNamedPipeW(name.c_str(), 50))
            return true;
        if (GetTickCount64() >= giveUp)
            return false;
        // WaitNamedPipeW returns at once when the name has no instance at all, whatever its
        // time-out, so this pause keeps the loop from spinning.
        Sleep(20);
    }
}

PrivatePipe::PrivatePipe() : pipe_(orv::CreatePrivatePipe(name_)) {}

DWORD PrivatePipe::AwaitClient(HANDLE process, DWORD ms)
{
    return pipe_ ? orv::AwaitClientWithin(pipe_.get(), process, ms) : 0;
}

void PrivatePipe::MoveTo(orv::PipeChannel& channel)
{
    // Call AwaitClient first: it clears pending_, without which the destructor would cancel and
    // wait on a handle that now belongs to the channel.
    channel.Adopt(pipe_.release());
}

std::set<HWND> WindowsOf(DWORD processId)
{
    std::set<HWND> windows;
    std::pair<DWORD, std::set<HWND>*> found(processId, &windows);
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
    return windows;
}

bool ResidentSession::SendRequest(const std::vector<std::string>& writes)
{
    channel_.WatchProcess(nullptr);
    for (const std::string& bytes : writes)
    {
        if (!channel_.Write(bytes))
            return false;
    }
    return true;
}

bool ResidentSession::Next(orv::PickerMessage& message, ULONGLONG deadline)
{
    for (;;)
    {
        // Lines already buffered are served before the break and the deadline are looked at, so
        // messages sent just before the peer closed are still delivered. One read may bring
        // several lines; the rest stay in raw_ for later calls.
        if (size_t end = raw_.find('\n'); end != std::string::npos)
        {
            std::string line = raw_.substr(0, end);
            raw_.erase(0, end + 1);
            ++messages_;
            // A malformed line is noted but still returned as a message, so the session goes on.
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
            // The bytes are taken undecoded, so that CheckLine sees the framing exactly as it was
            // sent.
            raw_ += channel_.receiveBuffer().Pending();
            channel_.receiveBuffer().Clear();
        }
        // A break does not return here: the loop goes round once more to serve a complete line
        // from the last read.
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
        // Skipped messages have already been checked and counted by Next. On failure, message may
        // hold the last one skipped.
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
    (void)channel_.Write(orv::EncodeMessage({"close"}));
    channel_.CloseChannel();
}

std::string HandOffAnswerText(orv::LineEnd end, const std::string& line, bool opened)
{
    switch (end)
    {
    case orv::LineEnd::Line:
        return "\"" + Shown(line) + "\"";
    case orv::LineEnd::Timeout:
        return "no answer";
    case orv::LineEnd::TooLong:
        return "more than 4 KiB without an LF";
    case orv::LineEnd::Broken:
        break;
    }
    return opened ? "the pipe broke" : "the name could not be opened";
}

} // namespace conformance
