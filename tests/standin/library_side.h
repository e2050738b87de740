// The library's end of the pipe, played by a test: a fresh pipe server and the stand-in started on it.
#pragma once

#include "base/raii.h"
#include "wire/codec.h"
#include "support/standin.h"

#include <windows.h>

#include <optional>
#include <string>

namespace standintest
{

class LibrarySide
{
  public:
    // The pipe is made `pipeDelayMs` after the stand-in has started.
    explicit LibrarySide(const orvtest::StandinScript& script, DWORD pipeDelayMs = 0);
    // Waits for the stand-in to end, which its watchdog guarantees.
    ~LibrarySide();
    LibrarySide(const LibrarySide&) = delete;
    LibrarySide& operator=(const LibrarySide&) = delete;

    // Also true for a client that has connected and gone again.
    bool WaitConnected(DWORD timeoutMs);

    // Starts writing and returns; WriteDone tells whether the stand-in has taken all of it.
    void StartWrite(std::string bytes);
    bool WriteDone(DWORD timeoutMs);
    bool Write(std::string bytes, DWORD timeoutMs = 5000);

    // Exactly `count` bytes, or fewer when they do not arrive within timeoutMs.
    std::string Read(std::size_t count, DWORD timeoutMs);
    std::optional<orv::PickerMessage> Receive(DWORD timeoutMs);

    void CloseServer();
    // The exit code, or -1 while it is still running after timeoutMs.
    long ExitCode(DWORD timeoutMs);
    DWORD processId() const { return GetProcessId(process_.get()); }

  private:
    bool ReadSome(DWORD timeoutMs);

    orv::UniqueHandle connectEvent_;
    orv::UniqueHandle readEvent_;
    orv::UniqueHandle writeEvent_;
    orv::UniqueFile pipe_;
    orv::UniqueHandle process_;
    OVERLAPPED connect_ = {};
    OVERLAPPED read_ = {};
    OVERLAPPED write_ = {};
    bool connectPending_ = false;
    bool connected_ = false;
    bool writing_ = false;
    std::string writeBytes_;
    std::string received_;
    char chunk_[65536];
};

} // namespace standintest
