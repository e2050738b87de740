#include "output.h"

#include "console_text.h"

#include <windows.h>

#include <cwchar>

namespace orvpick
{

namespace
{

void WriteLine(DWORD which, std::wstring_view line)
{
    WriteConsoleText(GetStdHandle(which), std::wstring(line) + L"\r\n");
}

} // namespace

void Print(std::wstring_view line)
{
    WriteLine(STD_OUTPUT_HANDLE, line);
}

int Fail(int code, std::wstring_view message)
{
    WriteLine(STD_ERROR_HANDLE, L"orvpick: " + std::wstring(message));
    return code;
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
