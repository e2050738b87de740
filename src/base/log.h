// The diagnostic log: one appended line per call, off unless the user names a file.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orv
{

void WriteLog(const char* format, ...) noexcept __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));

// Whether the path would take log lines: it opens as the log opens its file, and is a disk file, not a
// pipe, FIFO, console or device. Creates the file when it is missing, as the first line would, and
// writes nothing.
bool IsUsableLogTarget(const std::wstring& path);

// Whether the text starts with the line that each process writes first to its log, as any version of
// the library writes it: a line's prefix, then "orvpicker VERSION (...)". Only the first line is read.
bool IsFirstLogLine(std::string_view text);

// A duration as log lines name it: "2 s" for whole seconds, "500 ms" otherwise.
std::string DurationText(unsigned long long ms);

// Registry form of a GUID, upper-case digits in braces, as UTF-8.
std::string GuidToText(const GUID& guid);

// The text with control characters replaced (and cut at a NUL), so that bytes of a peer or of the
// user cannot break the log's lines.
std::string LoggableText(const std::string& text);

// Where a process of that token logs: the path (empty: off) and the source that named it.
struct LogTarget
{
    std::wstring path;
    const char* source = "";
};
LogTarget ConfiguredLogTarget(bool elevated);

// Tests only: forget the resolved log path so the next line reads the sources again.
void ResetLogForTesting() noexcept;

// Tests only: the name of the session-wide mutex that orders writers (null: the real one), so that a
// test holding its gate does not slow the tests running beside it.
void UseLogGateForTesting(const wchar_t* name) noexcept;

} // namespace orv
