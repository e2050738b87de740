// Verdict lines go to standard output as UTF-8, one write each.
#include "report.h"

#include <windows.h>

#include <cstdio>

namespace conformance
{

void Report::Pass(const std::string& check, const std::string& detail)
{
    ++passed_;
    Line("PASS", check, detail);
}

void Report::Fail(const std::string& check, const std::string& detail)
{
    ++failed_;
    Line("FAIL", check, detail);
}

void Report::Warn(const std::string& check, const std::string& detail)
{
    ++warned_;
    Line("WARN", check, detail);
}

void Report::Info(const std::string& check, const std::string& detail)
{
    Line("INFO", check, detail);
}

int Report::Finish()
{
    std::string summary = "conformance: " + std::to_string(passed_) + " passed, " +
                          (warned_ ? std::to_string(warned_) + " warned, " : "") + std::to_string(failed_) +
                          " failed\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), summary.data(), DWORD(summary.size()), &written, nullptr);
    return failed_ == 0 ? 0 : 1;
}

void Report::Line(const char* verdict, const std::string& check, const std::string& detail)
{
    std::string line = std::string(verdict) + " " + check + ": " + detail + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), DWORD(line.size()), &written, nullptr);
}

// The cut is made on the raw bytes, before escaping, so the result may be longer than 160
// characters. An LF shows as 0a in angle brackets, and 200 bytes show the first 160 and then "...
// (200 bytes)".
std::string Shown(const std::string& bytes)
{
    constexpr size_t kLongest = 160;
    std::string shown;
    // unsigned char keeps bytes from 0x80 up out of the control range; as a negative signed char
    // they would count as below 0x20 and be escaped.
    for (unsigned char c : bytes.substr(0, kLongest))
    {
        if (c == '\t')
            shown += "<TAB>";
        else if (c == '\r')
            shown += "<CR>";
        else if (c < 0x20 || c == 0x7F)
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", c);
            shown += hex;
        }
        else
            shown += char(c);
    }
    if (bytes.size() > kLongest)
        shown += "... (" + std::to_string(bytes.size()) + " bytes)";
    return shown;
}

} // namespace conformance
