// Text for a console or a redirected stream. Wine prints wide text correctly only through
// WriteConsoleW, so the C runtime's streams are not used.
#pragma once

#include <windows.h>

#include <string_view>

// Wide text to a console with WriteConsoleW, or as UTF-8 to a file or pipe; nothing on a missing handle.
void WriteConsoleText(HANDLE out, std::wstring_view text);
