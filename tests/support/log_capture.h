// Points the library's log at a fresh file for the life of the object, so a test can read the lines
// that its calls wrote.
#pragma once

#include "base/log.h"
#include "support/log_lines.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orvtest
{

class LogCapture
{
  public:
    LogCapture()
    {
        SetEnvironmentVariableW(L"ORVPICK_LOG", dir_.File(L"log.txt").c_str());
        orv::ResetLogForTesting();
    }
    ~LogCapture()
    {
        // A failed test shows what the library logged since the last Clear.
        if (::testing::Test::HasFailure())
        {
            for (const std::string& line : Lines())
                printf("log: %s\n", line.c_str());
        }
        SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
        orv::ResetLogForTesting();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far, without their CR LF and prefix, and without the version line.
    std::vector<std::string> Lines() const { return LogLinesOf(dir_.File(L"log.txt")); }

    // Forgets the lines written so far.
    void Clear() const { DeleteFileW(dir_.File(L"log.txt").c_str()); }

  private:
    TempDir dir_;
};

} // namespace orvtest
