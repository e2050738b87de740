// What every launch test stands on: a private HKCU, no ORVPICK_ variables, a copy of the library in
// a scratch folder as the module whose folder holds the default orv.exe, and the handle probe.
#pragma once

#include "peer/launch.h"
#include "support/registry_sandbox.h"
#include "support/standin.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvtest
{

class LaunchTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // The folder of the library copy; its orv.exe is the default candidate.
    std::wstring LibraryDir() const { return dir_.File(L"lib"); }
    std::wstring DefaultPath() const { return LibraryDir() + L"\\orv.exe"; }

    // Makes the stand-in the file manager (through ORVPICK_EXE), playing these script lines.
    void UseStandin(const std::vector<std::string>& script);

    void ExpectNoHandleLeft() const;

    TempDir dir_;
    RegistrySandbox registry_;

  private:
    std::optional<StandinScript> script_;
    std::optional<ScopedStandin> standin_;
    orv::UniqueModule library_;
    HINSTANCE savedModule_ = nullptr;
    std::wstring savedDirectory_;
    std::vector<uintptr_t> handles_;
};

void SetEnvironment(const wchar_t* name, const wchar_t* value);
void WriteBytes(const std::wstring& path, const std::string& bytes);

// The values of the next `count` handles. A leaked handle takes the next value only when it holds the
// lowest free slot; one among the first `count` free slots changes this list.
std::vector<uintptr_t> FreeHandleSlots(size_t count = 32);

// The file manager as a launch saw it just before the connection wait.
struct Observed
{
    std::wstring pipeName;
    orv::UniqueHandle process;
};

// Seams that record the pipe name and a handle on the started process into seen.
orv::LaunchSeams Observe(Observed& seen);

// The process's exit code once it ended within timeoutMs, or -1.
long ExitCodeWithin(HANDLE process, DWORD timeoutMs);

// The lines the peer sent within timeoutMs.
std::vector<std::string> ReadLines(orv::PipeChannel& channel, DWORD timeoutMs);

} // namespace orvtest
