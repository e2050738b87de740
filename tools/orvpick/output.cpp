#include "output.h"

#include "picker/utf.h"

#include <windows.h>

#include <cwchar>

namespace orvpick
{

namespace
{

void WriteLine(DWORD which, std::wstring_view line)
{
    HANDLE out = GetStdHandle(which);
    if (!out || out == INVALID_HANDLE_VALUE)
        return;
    std::wstring text(line);
    text += L"\r\n";
    DWORD mode = 0;
    DWORD done = 0;
    if (GetConsoleMode(out, &mode))
    {
        WriteConsoleW(out, text.data(), DWORD(text.size()), &done, nullptr);
        return;
    }
    std::string bytes = orv::ToUtf8(text);
    WriteFile(out, bytes.data(), DWORD(bytes.size()), &done, nullptr);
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
