// A stand-in running as a resident file manager beside the test, and a dialog shown against it.
#pragma once

#include "peer/resident_handoff.h"
#include "support/show_fixture.h"

#include <atomic>

namespace orvtest
{

// The resident's clock, moved by tests instead of waiting out the skip after a failure.
inline std::atomic<ULONGLONG> residentClockOffset{0};
inline ULONGLONG WINAPI MovedClock()
{
    return GetTickCount64() + residentClockOffset.load();
}

// A stand-in started as "--resident" on `lines` (after its transcript line), from `exe` (a copy of
// the stand-in elsewhere plays a squatter). Ended by the test, which started it.
class ResidentStandin
{
  public:
    explicit ResidentStandin(std::vector<std::string> lines, std::wstring exe = StandinScript::ExePath())
        : script_([&] {
              lines.insert(lines.begin(), "watchdog 60000");
              return lines;
          }()),
          process_(Start(L"\"" + exe + L"\" --resident " + script_.Argument()))
    {
        pid_ = process_ ? GetProcessId(process_) : 0;
        script_.WaitForLine("# resident listening", 15000);
        listening_ = Has("# resident listening");
    }
    ~ResidentStandin()
    {
        if (process_)
        {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 5000);
            CloseHandle(process_);
        }
    }
    ResidentStandin(const ResidentStandin&) = delete;
    ResidentStandin& operator=(const ResidentStandin&) = delete;

    bool listening() const { return listening_; }
    DWORD pid() const { return pid_; }
    bool Alive() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    // Waits up to `ms` for it to end by itself.
    bool Ended(DWORD ms) const { return process_ && WaitForSingleObject(process_, ms) == WAIT_OBJECT_0; }
    std::vector<std::string> Transcript() const { return script_.Transcript(); }
    std::vector<std::string> WaitForLine(const std::string& line, DWORD ms = 10000) const
    {
        return script_.WaitForLine(line, ms);
    }
    bool Has(const std::string& line) const
    {
        std::vector<std::string> lines = Transcript();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    size_t Count(const std::string& prefix) const
    {
        size_t count = 0;
        for (const std::string& line : Transcript())
            count += line.rfind(prefix, 0) == 0;
        return count;
    }

  private:
    StandinScript script_;
    HANDLE process_;
    DWORD pid_ = 0;
    bool listening_ = false;
};

class ResidentShowFixture : public OwnedShowFixture
{
  protected:
    void SetUp() override
    {
        OwnedShowFixture::SetUp();
        orv::ForgetResidentFailure();
        residentClockOffset = 0;
        orv::ResidentClock = MovedClock;
    }
    void TearDown() override
    {
        orv::ResidentClock = GetTickCount64;
        orv::ForgetResidentFailure();
        OwnedShowFixture::TearDown();
    }

    // The start path's stand-in: a picker that cancels at once.
    const StandinScript& StartPath() { return Script({"expect go", "send ready\t$WINDOW", "send cancel"}); }

    // The log line about the resident, or an empty text.
    std::string ResidentLine() const
    {
        for (const std::string& line : log.Lines())
        {
            if (line.find("resident: ") != std::string::npos)
                return line;
        }
        return {};
    }
    bool Logged(const std::string& part) const
    {
        for (const std::string& line : log.Lines())
        {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    // Whether the start path served the Show: its stand-in saw "go".
    bool StartPathServed() const
    {
        std::vector<std::string> lines = script->WaitForLine("# exit 0", 10000);
        return std::find(lines.begin(), lines.end(), "go") != lines.end();
    }
};

} // namespace orvtest
