// The terminal side of the picker: wide text out, and lines in from a reader thread, so that the main
// thread never blocks in a read and keeps pumping its window. The thread reads only when asked: a
// console echoes what is typed where the read began, so a read begun before the prompt was printed
// echoes into rows above it.
#pragma once

#include "base/raii.h"

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace reference
{

// To the console with WriteConsoleW, or as UTF-8 when the output is redirected.
void Print(const std::wstring& text);

class ConsoleInput
{
  public:
    ConsoleInput();
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // False when standard input is not a console: nobody is there to answer.
    static bool IsInteractive();
    // Starts the reader thread; it reads nothing before the first Request.
    void Start();
    // Lets the thread read the next line, once the prompt is on screen. Does nothing while a read is
    // under way or a line waits.
    void Request();
    // A read is under way: whatever is printed now lands where the typing is echoed.
    bool Reading();
    // Signalled while a line, or the end of input, waits to be taken.
    HANDLE event() const { return event_.get(); }
    // A line without its line end; false when none waits.
    bool Take(std::wstring& line);
    // Input has ended (end of file or a failed read) and every line was taken.
    bool Ended();

  private:
    void Read();

    orv::UniqueHandle event_;
    orv::UniqueHandle wanted_;
    std::mutex lock_;
    std::deque<std::wstring> lines_;
    bool reading_ = false;
    bool ended_ = false;
    std::thread reader_;
};

} // namespace reference
