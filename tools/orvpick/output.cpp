#include "output.h"

#include "console_text.h"

#include <windows.h>

#include <cwchar>

namespace orvpick
{

namespace
{

std::wstring* Captured = nullptr;

void WriteLine(DWORD which, std::wstring_view line)
{
    WriteConsoleText(GetStdHandle(which), std::wstring(line) + L"\r\n");
}

} // namespace

CapturedOutput::CapturedOutput(std::wstring& lines) : previous_(Captured)
{
    Captured = &lines;
}

CapturedOutput::~CapturedOutput()
{
    Captured = previous_;
}

void Print(std::wstring_view line)
{
    if (Captured)
        Captured->append(line).append(L"\r\n");
    else
        WriteLine(STD_OUTPUT_HANDLE, line);
}

int Fail(int code, std::wstring_view message)
{
    WriteLine(STD_ERROR_HANDLE, L"orvpick: " + std::wstring(message));
    return code;
}

void HoldWindowOpen()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, which is how redirected input is recognised.
    if (!input || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode))
        return;
    DWORD processes[2];
    // The call returns the number of processes even when the buffer is too small, so a shell on
    // the same console gives at least 2.
    if (GetConsoleProcessList(processes, 2) != 1)
        return;
    Print(L"");
    Print(L"Press Enter to close this window.");
    SetConsoleMode(input, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    for (;;)
    {
        wchar_t typed[256];
        DWORD units = 0;
        // A line longer than the buffer arrives in pieces; only the piece with the line end, an
        // empty read or a failure ends the wait.
        if (!ReadConsoleW(input, typed, 256, &units, nullptr) || units == 0 ||
            std::wstring_view(typed, units).find_first_of(L"\r\n") != std::wstring_view::npos)
            return;
    }
}

std::wstring Quoted(std::wstring_view text)
{
    return L"\"" + std::wstring(text) + L"\"";
}

std::wstring Hex(long value)
{
    wchar_t text[16];
    swprintf(text, 16, L"%08lx", static_cast<unsigned long>(value));
    return text;
}

} // namespace orvpick
