// The diagnostic log: one appended line per call, off unless the user names a file.
#pragma once

#include <windows.h>

#include <string>

namespace orv
{

void WriteLog(const char* format, ...) noexcept __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));

// Registry form of a GUID, upper-case digits in braces, as UTF-8.
std::string GuidToText(const GUID& guid);

// Tests only: forget the resolved log path so the next line reads the sources again.
void ResetLogForTesting() noexcept;

} // namespace orv
