// The verdicts of a conformance run: one line per check, PASS or FAIL with the reason, WARN for what
// the guide asks but leaves to the file manager (the exit code stays 0), and INFO lines for what is
// observed but not judged.
#pragma once

#include <string>

namespace conformance
{

class Report
{
  public:
    void Pass(const std::string& check, const std::string& detail);
    void Fail(const std::string& check, const std::string& detail);
    void Warn(const std::string& check, const std::string& detail);
    void Info(const std::string& check, const std::string& detail);
    // The closing line; the process's exit code.
    int Finish();

  private:
    void Line(const char* verdict, const std::string& check, const std::string& detail);

    int passed_ = 0;
    int warned_ = 0;
    int failed_ = 0;
};

// Printable form of wire bytes: TAB, CR and other control bytes in angle brackets, long texts cut.
std::string Shown(const std::string& bytes);

} // namespace conformance
