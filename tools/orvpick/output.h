// The command's text output: wide text to a console, UTF-8 to a file or pipe.
#pragma once

#include <string>
#include <string_view>

namespace orvpick
{

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;

// One line on standard output.
void Print(std::wstring_view line);

// While one lives, Print's lines are appended to `lines` (each with "\r\n") instead: report gathers
// what status prints.
class CapturedOutput
{
  public:
    explicit CapturedOutput(std::wstring& lines);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

  private:
    std::wstring* previous_;
};

// "orvpick: " and the message on standard error; returns the exit code given.
int Fail(int code, std::wstring_view message);

// When this process is the only one on its console (a window of its own, opened from a shortcut),
// waits for Enter so that the window can be read before it closes. Not when the input is redirected.
void HoldWindowOpen();

std::wstring Quoted(std::wstring_view text);
// An HRESULT as eight hexadecimal digits.
std::wstring Hex(long value);

} // namespace orvpick
