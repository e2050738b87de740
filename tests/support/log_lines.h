// The library's log as tests read it: every line starts with "YYYY-MM-DD HH:MM:SS.mmm [pid] program: ",
// and a process's first line names the version. Tests match what follows the prefix.
#pragma once

#include <string>
#include <vector>

namespace orvtest
{

struct LogLine
{
    std::string time; // "YYYY-MM-DD HH:MM:SS.mmm"
    unsigned long processId = 0;
    std::string program;
    std::string text; // after the prefix
};

// Splits a line (without its CR LF); false when it does not begin with a prefix of exactly that form.
bool SplitLogLine(const std::string& line, LogLine& parts);

// "orvpicker <version> (<bits>-bit) in <program>", the line that opens each process's lines.
bool IsVersionLine(const std::string& text);

// The file's lines without CR LF and prefix, the version lines left out. A line without the prefix
// comes back as "no prefix: <line>", so that no comparison passes over it.
std::vector<std::string> LogLinesOf(const std::wstring& path);

// The same lines, each ended by CR LF, for tests that compare the whole text.
std::string LogTextOf(const std::wstring& path);

} // namespace orvtest
