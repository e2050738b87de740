// Plays a parsed script against the pipe and decides the exit code.
#pragma once

#include "pipe_peer.h"
#include "resident_modes.h"
#include "script.h"
#include "transcript.h"
#include "watchdog.h"

#include <optional>
#include <string>
#include <vector>

namespace standin
{

// Exit codes besides a script's own "exit".
enum ExitCode : UINT
{
    kNormalEnd = 0,
    kBadInput = 2,
    kTimedOut = 4,
    kBrokenPipe = 5,
    kMismatch = 6,
    kConnectFailed = 7,
    kNoResident = 8,
};

class Runner
{
  public:
    Runner(std::wstring pipeName, Transcript& transcript, Watchdog& watchdog);

    // Returns only the exit code of a normal end; every other end writes its event and ends the process.
    UINT Run(const std::vector<Command>& commands);

  private:
    void Execute(const Command& command);
    void Expect(const std::string& verb, ULONGLONG ms);
    void Next(const std::string& wire);
    void Write(std::string_view bytes);
    [[noreturn]] void End(std::string_view event, UINT code);

    std::wstring pipeName_;
    Transcript& transcript_;
    Watchdog& watchdog_;
    PipePeer peer_;
    ResidentSide resident_{transcript_};
    bool connected_ = false;
};

// `$WINDOW`, `$PID` and `$FOREIGN` replaced by the decimal window handle, the process id and the
// handle of a window of another process (the desktop's).
std::string Substitute(std::string_view text);

} // namespace standin
