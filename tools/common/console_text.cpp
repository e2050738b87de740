/*
 * Writes wide text to whatever a handle leads to: GetConsoleMode succeeds only for a console, and
 * any other valid handle gets UTF-8 bytes.
 */
#include "console_text.h"

#include "text/utf.h"

#include <string>

void WriteConsoleText(HANDLE out, std::wstring_view text)
{
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode))
    {
        WriteConsoleW(out, text.data(), DWORD(text.size()), &written, nullptr);
        return;
    }
    std::string bytes = orv::ToUtf8(text);
    WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr);
}
