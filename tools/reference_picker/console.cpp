// Console text, and lines in from the console.
#include "console.h"

#include "console_text.h"

namespace reference
{
namespace
{

constexpr wchar_t kCtrlD = 4;

} // namespace

void Print(const std::wstring& text)
{
    WriteConsoleText(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

ConsoleInput::ConsoleInput()
    : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      wanted_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

ConsoleInput::~ConsoleInput()
{
    // The reader may sit in a read that only the process's end interrupts; its events stay open for it.
    if (reader_.joinable())
    {
        reader_.detach();
        event_.release();
        wanted_.release();
    }
}

bool ConsoleInput::IsInteractive()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void ConsoleInput::Start()
{
    // A resident's sessions share one reader, started by the first of them.
    if (reader_.joinable())
        return;
    reader_ = std::thread([this] { Read(); });
}

void ConsoleInput::Request()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (reading_ || ended_ || !lines_.empty())
        return;
    reading_ = true;
    SetEvent(wanted_.get());
}

bool ConsoleInput::Reading()
{
    std::lock_guard<std::mutex> hold(lock_);
    return reading_;
}

bool ConsoleInput::Take(std::wstring& line)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (lines_.empty())
    {
        if (!ended_)
            ResetEvent(event_.get());
        return false;
    }
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
}

bool ConsoleInput::Ended()
{
    std::lock_guard<std::mutex> hold(lock_);
    return ended_ && lines_.empty();
}

void ConsoleInput::Read()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring pending;
    wchar_t chunk[512];
    bool more = true;
    while (more)
    {
        // A line longer than one read goes on without a new request.
        if (pending.empty())
            WaitForSingleObject(wanted_.get(), INFINITE);
        DWORD got = 0;
        // Ctrl+D ends the read at once, in a Windows console and in Wine's console in a Linux terminal
        // alike (where Ctrl+Z suspends the whole job instead of ending the input).
        CONSOLE_READCONSOLE_CONTROL control = {sizeof control, 0, 1u << kCtrlD, 0};
        more = ReadConsoleW(in, chunk, DWORD(std::size(chunk)), &got, &control) && got > 0;
        pending.append(chunk, more ? got : 0);
        size_t stop = pending.find(wchar_t(kCtrlD));
        for (size_t end; more && (end = pending.find(L'\n')) < stop;)
        {
            std::wstring line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (stop != std::wstring::npos)
                stop -= end + 1;
            if (!line.empty() && line.back() == L'\r')
                line.pop_back();
            // Ctrl+Z on a line of its own is a Windows console's end of input.
            more = line != L"\x1a";
            std::lock_guard<std::mutex> hold(lock_);
            reading_ = false;
            if (more)
                lines_.push_back(std::move(line));
            SetEvent(event_.get());
        }
        if (more && stop != std::wstring::npos)
        {
            // The read ended inside the line, whose echo the cursor is still on.
            Print(L"\n");
            more = false;
        }
    }
    std::lock_guard<std::mutex> hold(lock_);
    reading_ = false;
    ended_ = true;
    SetEvent(event_.get());
}

} // namespace reference
