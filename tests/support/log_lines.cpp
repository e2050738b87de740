/*
 * Reduces a log file to the message texts that a test compares. LogLinesOf cuts the file at line
 * feeds, has SplitLogLine check and remove each prefix, and drops the lines IsVersionLine
 * recognises. A line with a malformed prefix is kept and marked, so it shows up in the comparison.
 * LogTextOf joins the same result into one string.
 */
#include "support/log_lines.h"

#include "support/test_files.h"

#include "orvpicker_version.h"

#include <cctype>

namespace orvtest
{
namespace
{

// A line too short for the whole range gives false, so callers need no length check of their own.
bool Digits(const std::string& line, size_t from, size_t count)
{
    if (line.size() < from + count)
        return false;
    for (size_t i = from; i < from + count; ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(line[i])))
            return false;
    }
    return true;
}

} // namespace

bool SplitLogLine(const std::string& line, LogLine& parts)
{
    // "2026-12-19 05:51:43.123 " is 24 characters with its digits and separators at fixed places.
    static const char kTimeForm[] = "dddd-dd-dd dd:dd:dd.ddd [";
    // The form has 25 characters plus the terminator, so i runs from 0 to 24 and the process id
    // starts at 25, just after the bracket.
    for (size_t i = 0; i + 1 < sizeof kTimeForm; ++i)
    {
        if (kTimeForm[i] == 'd' ? !Digits(line, i, 1) : (i >= line.size() || line[i] != kTimeForm[i]))
            return false;
    }
    size_t pidStart = sizeof kTimeForm - 1;
    size_t pidEnd = line.find("] ", pidStart);
    // Ten digits are enough for the largest 32-bit id, 4294967295.
    if (pidEnd == std::string::npos || pidEnd == pidStart || pidEnd - pidStart > 10 ||
        !Digits(line, pidStart, pidEnd - pidStart))
        return false;
    // A file name holds no colon, so the first ": " ends the program's name.
    size_t programStart = pidEnd + 2;
    size_t programEnd = line.find(": ", programStart);
    if (programEnd == std::string::npos || programEnd == programStart ||
        line.find(':', programStart) != programEnd)
        return false;
    // The 23 characters leave out the space after the milliseconds. The parts are filled only once
    // every check has passed, so a refused line leaves them as they were.
    parts.time = line.substr(0, 23);
    parts.processId = std::stoul(line.substr(pidStart, pidEnd - pidStart));
    parts.program = line.substr(programStart, programEnd - programStart);
    parts.text = line.substr(programEnd + 2);
    return true;
}

bool IsVersionLine(const std::string& text)
{
    const std::string start = "orvpicker " ORVPICKER_VERSION_TEXT " (";
    // The marker is 9 characters long, hence the 9 below: some text must follow it.
    size_t bits = text.find("-bit) in ");
    return text.compare(0, start.size(), start) == 0 && bits != std::string::npos &&
           (text.substr(start.size(), bits - start.size()) == "64" ||
            text.substr(start.size(), bits - start.size()) == "32") &&
           text.size() > bits + 9;
}

std::vector<std::string> LogLinesOf(const std::wstring& path)
{
    std::vector<std::string> lines;
    std::string text = ReadBytes(path);
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A last line without a line feed is still taken, and a final line feed adds no empty
        // line: "a\nb" and "a\nb\n" both give two lines.
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        LogLine parts;
        if (!SplitLogLine(line, parts))
            lines.push_back("no prefix: " + line);
        else if (!IsVersionLine(parts.text))
            lines.push_back(parts.text);
    }
    return lines;
}

std::string LogTextOf(const std::wstring& path)
{
    std::string text;
    for (const std::string& line : LogLinesOf(path))
        text += line + "\r\n";
    return text;
}

} // namespace orvtest
