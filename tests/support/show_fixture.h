// A dialog shown against the file-manager stand-in, with the log, the registry and the environment
// of the test kept private.
#pragma once

#include "server/file_dialog.h"
#include "support/closing_sink.h"
#include "support/log_capture.h"
#include "support/recording_sink.h"
#include "support/registry_sandbox.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orvtest
{

inline constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// A window of the host's own whose procedure the run's loop dispatches to; null on failure.
inline HWND HostWindow(WNDPROC procedure, const wchar_t* className)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
}

class ShowFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        SetEnvironmentVariableW(L"ORVPICK_EXE", nullptr);
        SetEnvironmentVariableW(L"ORVPICK_EXTRA", nullptr);
    }
    void TearDown() override
    {
        standin.reset();
        // Wine's own dialog keeps the sinks advised on it after its last release; our destruction
        // unadvises them there, so the count below shows whether it did.
        for (orv::FileDialog* dialog : dialogs)
            dialog->Release();
        EXPECT_EQ(sink.refs, 1) << "every reference on the sink released";
        CoUninitialize();
    }

    // A dialog with the recording sink and the closing sink advised: a test that reaches the system
    // dialog ends instead of waiting for a user.
    orv::FileDialog* NewDialog(bool save = false)
    {
        auto* dialog = new orv::FileDialog(save);
        dialogs.push_back(dialog);
        DWORD cookie = 0;
        dialog->Advise(sink.Events(), &cookie);
        ClosingSink* closer = ClosingSink::Create(dialog->Identity());
        dialog->Advise(closer, &cookie);
        closer->Release();
        log.Clear();
        return dialog;
    }

    // Points the library at the stand-in running these lines, after "connect". Once they have run it
    // waits for "close" and ends with "# exit 0".
    const StandinScript& Script(std::vector<std::string> lines)
    {
        lines.insert(lines.begin(), "connect");
        standin.reset();
        script = std::make_unique<StandinScript>(lines);
        standin = std::make_unique<ScopedStandin>(*script);
        return *script;
    }

    // The transcript once the stand-in has ended (it ends on "close", a broken pipe or its watchdog).
    std::vector<std::string> TranscriptWhenDone(const char* lastLine = "# exit 0")
    {
        return script->WaitForLine(lastLine, 20000);
    }

    RegistrySandbox registry;
    LogCapture log;
    RecordingSink sink{"host", true};
    std::vector<orv::FileDialog*> dialogs;
    std::unique_ptr<StandinScript> script;
    std::unique_ptr<ScopedStandin> standin;
};

// The same, with a real owner window for Show, made for each test.
class OwnedShowFixture : public ShowFixture
{
  protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        ShowFixture::TearDown();
    }

    HWND owner = nullptr;
};

// What the stand-in received after "go", up to its end.
inline std::vector<std::string> AfterGo(const std::vector<std::string>& transcript)
{
    auto go = std::find(transcript.begin(), transcript.end(), "go");
    return go == transcript.end() ? transcript : std::vector<std::string>(go + 1, transcript.end());
}

// The ending of a stand-in transcript whose Show was closed by the library.
inline std::vector<std::string> ThenClosed(std::vector<std::string> sent)
{
    sent.push_back("close");
    sent.push_back("# exit 0");
    return sent;
}

} // namespace orvtest
