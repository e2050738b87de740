// Scripts for the file-manager stand-in (tools/standin): writing one, pointing the library at the
// stand-in, and reading back what it recorded.
#pragma once

#include "wire/codec.h"
#include "support/test_files.h"

#include <windows.h>

#include <string>
#include <vector>

namespace orvtest
{

// A message as a script's "send" and "next" lines and the transcript write it: the fields escaped and
// joined by TAB, without the LF.
std::string WireForm(const orv::PickerMessage& fields);

// A script file in a fresh folder. Its first line names the transcript, so the given lines are
// lines 2 and on (as "# bad line" counts them). Lines are UTF-8, without line ends.
class StandinScript
{
  public:
    explicit StandinScript(const std::vector<std::string>& lines);

    static std::wstring ExePath();

    const std::wstring& scriptPath() const { return scriptPath_; }
    const std::wstring& transcriptPath() const { return transcriptPath_; }
    // The quoted script path, as ORVPICK_EXTRA or as the stand-in's last argument.
    std::wstring Argument() const;
    // How the library would start the stand-in on `pipeName`.
    std::wstring CommandLine(const std::wstring& pipeName) const;

    // The transcript's lines so far, without line ends; empty when there is none yet.
    std::vector<std::string> Transcript() const;
    // Waits until the transcript holds `line`; the transcript as it stands then.
    std::vector<std::string> WaitForLine(const std::string& line, DWORD timeoutMs) const;

  private:
    TempDir dir_;
    std::wstring scriptPath_;
    std::wstring transcriptPath_;
};

// While alive, ORVPICK_EXE and ORVPICK_EXTRA make the library start the stand-in with `script`;
// both are removed again at the end.
class ScopedStandin
{
  public:
    explicit ScopedStandin(const StandinScript& script);
    ~ScopedStandin();
    ScopedStandin(const ScopedStandin&) = delete;
    ScopedStandin& operator=(const ScopedStandin&) = delete;
};

} // namespace orvtest
