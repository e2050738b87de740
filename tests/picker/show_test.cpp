// Show against a real second process: the conversation, every way a run ends, and what the host
// sees afterwards.
#include "folders/client_key.h"
#include "folders/host_program.h"
#include "base/user_registry.h"
#include "picker/picker_run.h"
#include "shell/shell_items.h"
#include "folders/show_choice.h"
#include "text/utf.h"
#include "probe_helpers.h"
#include "support/show_fixture.h"

#include <shlobj.h>

using orv::ComPtr;
using orvtest::kCancelled;
using orvtest::WireForm;

namespace
{

std::string Utf8(const std::wstring& text)
{
    return orv::ToUtf8(text);
}

// Gives an empty string when the folder can't be resolved. The path is freed in either case, which
// is allowed because CoTaskMemFree accepts null.
std::string Documents()
{
    PWSTR path = nullptr;
    SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);
    std::string text = path ? Utf8(path) : "";
    CoTaskMemFree(path);
    return text;
}

// The file name of the running test program, which the "client" line is expected to carry. A null
// module yields the full path, so there is a last backslash to step over.
std::string Client()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Utf8(wcsrchr(path, L'\\') + 1);
}

// Empty for a null item or one without a file system path, so a failed lookup shows up as a
// mismatch in the comparison and not as a crash.
std::wstring PathOf(IShellItem* item)
{
    PWSTR path = nullptr;
    std::wstring text;
    if (item && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        text = path;
    CoTaskMemFree(path);
    return text;
}

class Show : public orvtest::ShowFixture
{
};

// An Open whose answers may name files the host creates, so the scripts' paths need not exist; kept
// out of the recent files.
void OpenNewNames(orv::FileDialog& dialog)
{
    dialog.SetOptions((dialog.Parts().settings.options() | FOS_DONTADDTORECENT) & ~FOS_FILEMUSTEXIST);
}

TEST_F(Show, BareDialogConversationAndCancel)
{
    orv::FileDialog* dialog = NewDialog();
    Script({"expect go", "send ready\t$WINDOW", "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);

    std::vector<std::string> expected = {"# connected",   "protocol\t2",
                                         "mode\topen",    "client\t" + Client(),
                                         "owner\t0",      sizeof(void*) == 8 ? "host\t64" : "host\t32",
                                         "options\t1808", WireForm({"folder", Documents()}),
                                         "filename\t",    "ctlreset",
                                         "ctldone",       "go",
                                         "close",         "# exit 0"};
    EXPECT_EQ(TranscriptWhenDone(), expected);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"OnFolderChange()"}));
    EXPECT_FALSE(dialog->Parts().runSlot.pickerActive());
    IShellItem* item = reinterpret_cast<IShellItem*>(1);
    EXPECT_EQ(dialog->GetResult(&item), E_UNEXPECTED);

    std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Show open owner=" + std::string(2 * sizeof(HWND), '0') + " options=1808 types=0");
    EXPECT_EQ(lines[1], "resident: none runs; starting the file manager");
    const std::string started =
        "file manager started: " + Utf8(orvtest::StandinScript::ExePath()) + " (process ";
    EXPECT_EQ(lines[2].substr(0, started.size()), started);
    EXPECT_TRUE(lines[2].ends_with(", with the extra arguments of ORVPICK_EXTRA)")) << lines[2];
    EXPECT_EQ(lines[3], "got ready (2 fields)");
    EXPECT_EQ(lines[4], "got cancel (1 fields)");
    EXPECT_EQ(lines[5], "loop over: done=1 ready=1 quit=0 broken=0 result=800704c7");
    // The picker's window went with the run.
    HWND window = reinterpret_cast<HWND>(1);
    EXPECT_EQ(dialog->GetWindow(&window), E_FAIL);
    EXPECT_EQ(window, nullptr);
}

// A file manager may name its protocol after its window in "ready"; the log tells it, and a number
// that is not one changes nothing: the run goes on as with the window alone.
TEST_F(Show, ReadyMayNameTheFileManagersProtocol)
{
    struct Case
    {
        const char* ready;
        const char* logged; // a text in one log line; null: no line names a protocol
    } cases[] = {
        {"send ready\t1", nullptr},
        {"send ready\t1\t2", "file manager speaks protocol 2, the library 2"},
        {"send ready\t1\t3", "file manager speaks protocol 3, the library 2"},
        {"send ready\t1\tthree", "ready: the protocol \"three\" is not a number, ignored"},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialog();
        Script({"expect go", c.ready, "send cancel"});
        EXPECT_EQ(dialog->Show(nullptr), kCancelled) << c.ready;
        EXPECT_EQ(sink.calls, (std::vector<std::string>{"OnFolderChange()"}))
            << c.ready << ": ready was taken";
        std::vector<std::string> protocolLines;
        for (const std::string& line : log.Lines())
        {
            if (line.find("protocol") != std::string::npos)
                protocolLines.push_back(line);
        }
        if (!c.logged)
            EXPECT_TRUE(protocolLines.empty()) << c.ready;
        else
        {
            ASSERT_EQ(protocolLines.size(), 1u) << c.ready;
            EXPECT_NE(protocolLines[0].find(c.logged), std::string::npos) << protocolLines[0];
        }
        sink.Clear();
    }
}

TEST_F(Show, AcceptedOkHandsTheChoiceToTheHost)
{
    orvtest::TempDir dir;
    std::wstring chosen = dir.File(L"chosen.txt");
    // The file has to exist: unlike the tests that call OpenNewNames, this one leaves
    // FOS_FILEMUSTEXIST as the dialog has it.
    CloseHandle(CreateFileW(chosen.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    orv::FileDialog* dialog = NewDialog();
    const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"All", L"*.*"}};
    dialog->SetFileTypes(2, types);
    dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
    Script({"expect go", "send ready\t$WINDOW", WireForm({"send ok", "2", Utf8(chosen)}).replace(4, 1, " ")});

    EXPECT_EQ(dialog->Show(nullptr), S_OK);
    // The answer carries type index 2, so the type change is reported before OnFileOk, and a host
    // asking for the type inside OnFileOk can already see the new one.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"OnFolderChange()", "OnTypeChange()", "OnFileOk()"}));
    IShellItem* item = nullptr;
    // An assert, because the item is used and released below; GetResult hands out a reference that
    // the caller owns.
    ASSERT_EQ(dialog->GetResult(&item), S_OK);
    EXPECT_EQ(PathOf(item), chosen);
    item->Release();
    UINT index = 0;
    dialog->GetFileTypeIndex(&index);
    // File type indexes count from 1, so 2 is the "All" entry, the second in the array.
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(dialog->Parts().settings.fileName(), L"chosen.txt");
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");

    // The client's folder is remembered, and the next Show opens there.
    Script({"expect go", "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    std::vector<std::string> second = TranscriptWhenDone();
    EXPECT_NE(std::find(second.begin(), second.end(), WireForm({"folder", Utf8(dir.path())})), second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), "filename\tchosen.txt"), second.end());
}

TEST_F(Show, VetoedOkKeepsThePickerOpenUntilAnAcceptedOne)
{
    orv::FileDialog* dialog = NewDialog();
    OpenNewNames(*dialog);
    int asked = 0;
    sink.actions["OnFileOk"] = [&](IUnknown*) { sink.results["OnFileOk"] = ++asked == 1 ? S_FALSE : S_OK; };
    Script({"expect go", "send ready\t1", "send ok\t1\tC:\\\\first.txt", "next reply\tok\trefuse\thost",
            "send ok\t1\tC:\\\\second.txt"});
    EXPECT_EQ(dialog->Show(nullptr), S_OK);
    EXPECT_EQ(dialog->Parts().results.resultPaths(), (std::vector<std::wstring>{L"C:\\second.txt"}));
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
}

// A cancel sent while the reply to an "ok" is on its way is handled after that "ok": the reply comes,
// then "close".
TEST_F(Show, CancelWhileTheReplyIsPendingEndsTheRunAfterIt)
{
    orv::FileDialog* dialog = NewDialog();
    OpenNewNames(*dialog);
    sink.results["OnFileOk"] = S_FALSE;
    Script({"expect go", "send ready\t1", "send ok\t1\tC:\\\\first.txt", "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    std::vector<std::string> transcript = TranscriptWhenDone();
    auto reply = std::find(transcript.begin(), transcript.end(), "reply\tok\trefuse\thost");
    ASSERT_NE(reply, transcript.end());
    EXPECT_EQ(std::find(transcript.begin(), reply, "close"), reply) << "close comes after the reply";
    EXPECT_NE(std::find(reply, transcript.end(), "close"), transcript.end());
    EXPECT_TRUE(dialog->Parts().results.resultPaths().empty());
}

// A start folder that does not exist is sent as the host set it; the host's first folder change, at
// "ready", names it, and the folder the file manager opens instead comes second.
TEST_F(Show, AMissingStartFolderIsTheFirstFolderTheHostHears)
{
    orvtest::TempDir dir;
    const std::wstring missing = dir.File(L"gone");
    orv::FileDialog* dialog = NewDialog();
    ASSERT_EQ(dialog->SetFolder(orv::PathToItem(missing).Get()), S_OK);
    std::vector<std::wstring> seen;
    sink.actions["OnFolderChange"] = [&](IUnknown*) {
        IShellItem* folder = nullptr;
        if (SUCCEEDED(dialog->GetFolder(&folder)))
        {
            seen.push_back(PathOf(folder));
            folder->Release();
        }
    };
    Script({"expect go", "send ready\t1", "send " + WireForm({"folder", Utf8(dir.path())}), "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    EXPECT_EQ(seen, (std::vector<std::wstring>{missing, dir.path()}));
    std::vector<std::string> transcript = TranscriptWhenDone();
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), WireForm({"folder", Utf8(missing)})),
              transcript.end());
}

TEST_F(Show, MessagesAfterTheEndingOneAreNotHandled)
{
    orv::FileDialog* dialog = NewDialog();
    OpenNewNames(*dialog);
    // One write: the answer and a selection behind it arrive in one read.
    Script({"expect go", "raw " + [] {
                // Three messages in one block: "ok" ends the run, so the "sel" behind it has been
                // read already but must be thrown away.
                std::string bytes = "ready\t1\nok\t1\tC:\\\\a.txt\nsel\tC:\\\\b.txt\n";
                std::string hex;
                char digits[3];
                // Taken as unsigned so that a byte of 0x80 or more would print as two digits and
                // not sign-extended. The letter r, for example, becomes 72; the third place in the
                // buffer is for the terminator.
                for (unsigned char c : bytes)
                {
                    snprintf(digits, sizeof digits, "%02x", c);
                    hex += digits;
                }
                return hex;
            }()});
    EXPECT_EQ(dialog->Show(nullptr), S_OK);
    // No OnSelectionChange here, and no selection stored below: the trailing "sel" reached neither
    // the sink nor the results.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"OnFolderChange()", "OnFileOk()"}));
    EXPECT_TRUE(dialog->Parts().results.selectionPaths().empty());
}

TEST_F(Show, CloseFromASinkEndsTheRunWithItsResult)
{
    struct Case
    {
        HRESULT given;
        bool keepsResults;
    } cases[] = {{E_ABORT, false}, {S_FALSE, false}, {S_OK, true}};
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialog();
        OpenNewNames(*dialog);
        sink.Clear();
        sink.actions["OnFileOk"] = [&](IUnknown*) { dialog->Close(c.given); };
        Script({"expect go", "send ready\t1", "send ok\t1\tC:\\\\a.txt"});
        EXPECT_EQ(dialog->Show(nullptr), c.given);
        EXPECT_EQ(dialog->Parts().results.resultPaths().size(), c.keepsResults ? 1u : 0u)
            << std::hex << c.given;
        // Only a run closed with S_OK remembers the folder of its result (the cases end with it).
        std::wstring clientKey = orv::ClientKey(dialog->Parts().settings);
        EXPECT_EQ(orv::ReadUserRegistryText(orv::kFoldersKey, clientKey.c_str()),
                  c.keepsResults ? L"C:\\" : L"")
            << std::hex << c.given;
        EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0") << "the file manager was told to close";
    }
}

// The quit message arrives while the run's loop is pumping. The loop must stop with a cancel and
// post the message again with its code, or the host's own loop would never learn that it should
// end.
TEST_F(Show, QuitMessageEndsTheRunAndIsPutBack)
{
    orv::FileDialog* dialog = NewDialog();
    sink.actions["OnFolderChange"] = [](IUnknown*) { PostQuitMessage(7); };
    Script({"expect go", "send ready\t1"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    MSG message;
    // Taken out of the queue as well as checked, because a WM_QUIT left on this thread would end
    // the run of a later test.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
    EXPECT_EQ(log.Lines().back(), "loop over: done=1 ready=1 quit=1 broken=0 result=800704c7");
}

// The host's window: a posted WM_APP notes how many selections the run had handled by the time it
// was dispatched, and may post a WM_QUIT.
struct BurstHost
{
    int selections = 0;
    // Stays at -1 if the window message is never dispatched, which the check for at least 1 then
    // catches.
    int selectionsAtDispatch = -1;
    bool quitOnDispatch = false;
};
// A window procedure has no room for a test's context, so it finds the current case here. It is
// null between cases, and WM_APP then goes to the default procedure.
BurstHost* burstHost = nullptr;
LRESULT CALLBACK BurstHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP && burstHost)
    {
        burstHost->selectionsAtDispatch = burstHost->selections;
        if (burstHost->quitOnDispatch)
            PostQuitMessage(5);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Forty selections lie ready in the pipe while the first one posts a message to the host's window.
// The run must alternate between pipe lines and window messages, not empty the pipe first.
TEST_F(Show, ABurstFromThePipeDoesNotStarveTheHostsQueue)
{
    HWND window = orvtest::HostWindow(BurstHostProc, L"orvtest-burst-host");
    ASSERT_NE(window, nullptr);
    const int kSelections = 40;
    std::string burst = "ready\t1\n";
    for (int i = 0; i < kSelections; ++i)
        burst += "sel\tC:\\\\s" + std::to_string(i) + ".txt\n";
    for (bool quit : {false, true})
    {
        SCOPED_TRACE(quit ? "WM_QUIT meanwhile" : "no WM_QUIT");
        BurstHost host;
        host.quitOnDispatch = quit;
        burstHost = &host;
        orv::FileDialog* dialog = NewDialog();
        sink.actions["OnSelectionChange"] = [&](IUnknown*) {
            // Only the first selection posts. The count is already 1 by then, so a dispatch sees
            // at least 1; a value under 20 shows it came before half of the burst was handled.
            if (host.selections++ == 0)
                PostMessageW(window, WM_APP, 0, 0);
        };
        // One write, so that every message lies in one read.
        Script({"expect go", "raw " + orvtest::Hex(burst), "send cancel"});
        EXPECT_EQ(dialog->Show(nullptr), kCancelled);
        EXPECT_GE(host.selectionsAtDispatch, 1);
        EXPECT_LT(host.selectionsAtDispatch, 20) << "the window message waited for the burst";
        MSG message;
        // Finds a WM_QUIT exactly in the case that posted one, and removes it so that it can't
        // reach a later run on this thread.
        EXPECT_EQ(bool(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)), quit) << "put back";
        if (quit)
        {
            EXPECT_EQ(message.wParam, 5u);
            // The count has not moved since the dispatch that posted WM_QUIT, so no further
            // selection reached the sink.
            EXPECT_EQ(host.selections, host.selectionsAtDispatch) << "the lines after WM_QUIT were dropped";
            EXPECT_EQ(log.Lines().back(), "loop over: done=1 ready=1 quit=1 broken=0 result=800704c7");
        }
        else
        {
            EXPECT_EQ(host.selections, kSelections);
        }
        EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
        // The action refers to this pass's host, which is about to go out of scope; both it and
        // the global pointer must be dropped before that.
        sink.actions.clear();
        burstHost = nullptr;
    }
    // The window goes first, since a class can't be unregistered while a window of it exists.
    DestroyWindow(window);
    UnregisterClassW(L"orvtest-burst-host", GetModuleHandleW(nullptr));
}

// The loop's wait, failing once `failLoopWait` is set; a bounded number of times, so that a loop that
// retries at once still ends.
bool failLoopWait = false;
// Counts the injected failures only. The test expects exactly 1 per case: a second would mean that
// the loop had tried again.
int failedLoopWaits = 0;
DWORD WINAPI FailingLoopWait(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                             DWORD flags)
{
    if (!failLoopWait || failedLoopWaits >= 1000)
        return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, flags);
    ++failedLoopWaits;
    // ERROR_INVALID_HANDLE is 6, the number the test looks for in the "loop wait failed" log line.
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

// A failed wait must end the run at once. What follows depends on "ready": before it the system
// dialog takes over and the closing sink ends that with E_ABORT, after it the call counts as
// cancelled.
TEST_F(Show, AFailedLoopWaitEndsTheRunAsABrokenChannel)
{
    struct Case
    {
        const char* what;
        bool fromTheStart; // else from the first OnFolderChange, raised by "ready"
        HRESULT shown;
        const char* loopOver;
    } cases[] = {
        {"before ready: the system dialog serves", true, E_ABORT,
         "loop over: done=0 ready=0 quit=0 broken=1 result=800704c7"},
        {"after ready: cancelled", false, kCancelled,
         "loop over: done=0 ready=1 quit=0 broken=1 result=800704c7"},
    };
    // Replaces the wait for the whole process, so it has to be put back after the loop; until
    // failLoopWait is set, calls pass through to the real function.
    orv::LoopWait = FailingLoopWait;
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialog();
        failLoopWait = c.fromTheStart;
        failedLoopWaits = 0;
        // In the second case the wait works until "ready" raises OnFolderChange, so the next wait
        // is the first to fail.
        sink.actions["OnFolderChange"] = [&](IUnknown*) { failLoopWait = true; };
        // A loop that went on waiting would see "ready" and then the cancel.
        Script({"expect go", "sleep 500", "send ready\t1", "sleep 500", "send cancel"});
        EXPECT_EQ(dialog->Show(nullptr), c.shown) << c.what;
        EXPECT_EQ(failedLoopWaits, 1) << c.what << ": not retried";
        std::vector<std::string> lines = log.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "loop wait failed (error 6)"), lines.end()) << c.what;
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.loopOver), lines.end()) << c.what;
        failLoopWait = false;
        sink.actions.clear();
    }
    orv::LoopWait = MsgWaitForMultipleObjectsEx;
}

TEST_F(Show, FileManagerGoneAfterReadyIsACancel)
{
    for (const char* ending : {"exit 0", "crash", "close"})
    {
        orv::FileDialog* dialog = NewDialog();
        Script({"expect go", "send ready\t1", ending});
        EXPECT_EQ(dialog->Show(nullptr), kCancelled) << ending;
        EXPECT_EQ(dialog->Parts().systemDialog.Attached(), nullptr)
            << ending << ": no system dialog after ready";
        EXPECT_FALSE(dialog->Parts().runSlot.pickerActive());
    }
}

// What the run did to windows through EnableWindow, passed on to it.
std::vector<std::pair<HWND, BOOL>> ownerCalls;
BOOL WINAPI RecordingEnable(HWND window, BOOL enable)
{
    ownerCalls.emplace_back(window, enable);
    return EnableWindow(window, enable);
}

// The desktop is no owner: every window descends from it, and disabled it would take the session's
// input until Show returns. The file manager hears of no owner either.
TEST_F(Show, OwnerIsDisabledOnlyWhileTheRunLastsAndOnlyWhenItWasEnabled)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const HWND desktop = GetDesktopWindow();
    struct Case
    {
        const char* what;
        HWND owner;
        bool enabled; // before Show
        std::vector<std::pair<HWND, BOOL>> calls;
        HWND sent; // the request's "owner"
    } cases[] = {
        {"an enabled window", window, true, {{window, FALSE}, {window, TRUE}}, window},
        {"a disabled window", window, false, {}, window},
        {"the desktop", desktop, true, {}, nullptr},
    };
    orv::EnableOwner = RecordingEnable;
    for (const Case& c : cases)
    {
        EnableWindow(window, c.enabled);
        orv::FileDialog* dialog = NewDialog();
        bool enabledDuringRun = true;
        sink.actions["OnFolderChange"] = [&](IUnknown*) { enabledDuringRun = IsWindowEnabled(window); };
        Script({"expect go", "send ready\t1", "send cancel"});
        ownerCalls.clear();
        EXPECT_EQ(dialog->Show(c.owner), kCancelled) << c.what;
        EXPECT_EQ(ownerCalls, c.calls) << c.what;
        if (c.owner == window)
        {
            EXPECT_FALSE(enabledDuringRun) << c.what;
        }
        EXPECT_EQ(bool(IsWindowEnabled(window)), c.enabled) << c.what;
        std::vector<std::string> transcript = TranscriptWhenDone();
        EXPECT_NE(std::find(transcript.begin(), transcript.end(),
                            "owner\t" + std::to_string(reinterpret_cast<uintptr_t>(c.sent))),
                  transcript.end())
            << c.what;
    }
    orv::EnableOwner = EnableWindow;
    DestroyWindow(window);
}

// A second Show on the same dialog from inside a sink must fail without disturbing the first,
// which goes on to its cancel. The S_OK start value would expose a sink that was never called.
TEST_F(Show, NestedShowIsRefused)
{
    orv::FileDialog* dialog = NewDialog();
    HRESULT nested = S_OK;
    sink.actions["OnFolderChange"] = [&](IUnknown*) { nested = dialog->Show(nullptr); };
    Script({"expect go", "send ready\t1", "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    EXPECT_EQ(nested, E_UNEXPECTED);
}

// The host gives up its last reference in the middle of the run, so Show must hold one of its own
// until it returns. The pointer may be dangling after that and is not used again.
TEST_F(Show, HostReleasingTheDialogInsideASinkDoesNotPullItAway)
{
    orv::FileDialog* dialog = NewDialog();
    // Taken off the list so that TearDown doesn't release the dialog a second time.
    dialogs.pop_back(); // released by the sink instead
    sink.actions["OnFolderChange"] = [&](IUnknown*) { dialog->Release(); };
    Script({"expect go", "send ready\t1", "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
}

TEST_F(Show, ASinkThatThrowsStillWindsTheRunUp)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    orv::FileDialog* dialog = NewDialog();
    sink.actions["OnFolderChange"] = [](IUnknown*) {
        PostQuitMessage(3);
        throw std::runtime_error("host fault");
    };
    Script({"expect go", "send ready\t1", "sleep 1"});
    EXPECT_EQ(dialog->Show(owner), E_FAIL);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(dialog->Parts().runSlot.pickerActive());
    DestroyWindow(owner);
    MSG message;
    PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST_F(Show, EveryLaunchFailureFallsBackToTheSystemDialog)
{
    orvtest::TempDir dir;
    struct Case
    {
        const char* what;
        std::vector<std::string> script; // empty: no file manager at all
        const char* reason;              // in the log line that says why
    } cases[] = {
        {"no executable", {}, "no file manager found"},
        {"exits before connecting", {"exit 0"}, " did not connect (it exited with code 0)"},
        {"exits after connecting, before ready", {"connect", "exit 0"}, "loop over: done=0 ready=0"},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialog();
        // The system dialog gets the settings as the host made them, not as a run began to use them.
        const std::wstring name = L"C:\\windows\\win.ini";
        dialog->SetFileName(name.c_str());
        std::wstring nameSeen;
        sink.actions["OnFolderChange"] = [&](IUnknown* system) {
            PWSTR text = nullptr;
            ComPtr<IFileDialog> other;
            if (SUCCEEDED(system->QueryInterface(IID_PPV_ARGS(other.GetAddressOf()))) &&
                SUCCEEDED(other->GetFileName(&text)))
                nameSeen = text;
            CoTaskMemFree(text);
        };
        if (c.script.empty())
        {
            standin.reset();
            SetEnvironmentVariableW(L"ORVPICK_EXE", dir.File(L"missing.exe").c_str());
        }
        else
        {
            standin.reset();
            script = std::make_unique<orvtest::StandinScript>(c.script);
            standin = std::make_unique<orvtest::ScopedStandin>(*script);
        }
        log.Clear();
        sink.Clear();
        HRESULT hr = dialog->Show(nullptr);
        EXPECT_EQ(hr, E_ABORT) << c.what << ": the closing sink ended the system dialog";
        std::vector<std::string> lines = log.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "falling back to Windows' dialog"), lines.end())
            << c.what;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(c.reason) != std::string::npos;
        })) << c.what;
        EXPECT_EQ(nameSeen, name) << c.what;
        EXPECT_EQ(dialog->Parts().settings.fileName(), name) << c.what;
        EXPECT_EQ(dialog->Parts().results.pickerFolder(), L"") << c.what;
        EXPECT_FALSE(dialog->Parts().settings.pickerUsed()) << c.what;
        SetEnvironmentVariableW(L"ORVPICK_EXE", nullptr);
    }
}

// A program's rule decides before "Disabled"; Shift alone still asks for the system dialog over both.
TEST_F(Show, RulesDisabledAndShiftChooseWhoServes)
{
    const std::wstring program = orv::HostProgramKey();
    struct Case
    {
        const char* what;
        bool disabled;
        std::vector<int> keys;
        bool picker;
        const char* rule = nullptr;    // "0", "1", "2", "text" (REG_SZ "1"), "other" (0 for another program)
        const char* decided = nullptr; // what the log says the rule chose; none: no rule decided
    } cases[] = {
        {"Disabled set", true, {}, false},
        {"Shift held", false, {VK_SHIFT}, false},
        {"Ctrl+Shift is a shortcut, not a request", false, {VK_SHIFT, VK_CONTROL}, true},
        {"Alt+Shift likewise", false, {VK_SHIFT, VK_MENU}, true},
        {"rule 0: the system dialog", false, {}, false, "0", "system dialog"},
        {"rule 1: the picker under Disabled", true, {}, true, "1", "picker"},
        {"rule 1 without Disabled", false, {}, true, "1", "picker"},
        {"Shift wins over rule 1", false, {VK_SHIFT}, false, "1", "picker"},
        {"a rule of another value is absent", true, {}, false, "2"},
        {"a rule of another type is absent", true, {}, false, "text"},
        {"another program's rule does not apply", false, {}, true, "other"},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialog();
        RegDeleteTreeW(HKEY_CURRENT_USER, orvtest::kSettingsKey);
        if (c.disabled)
            orvtest::RegistrySandbox::SetDword(orvtest::kSettingsKey, L"Disabled", 1);
        std::string rule = c.rule ? c.rule : "";
        if (rule == "text")
            orvtest::RegistrySandbox::SetText(orv::kProgramsKey, program.c_str(), L"1");
        else if (rule == "other")
            orvtest::RegistrySandbox::SetDword(orv::kProgramsKey, L"other.exe", 0);
        else if (!rule.empty())
            orvtest::RegistrySandbox::SetDword(orv::kProgramsKey, program.c_str(), DWORD(std::stoul(rule)));
        BYTE keys[256] = {};
        for (int key : c.keys)
            keys[key] = 0x80;
        SetKeyboardState(keys);
        Script({"expect go", "send cancel"});
        log.Clear();
        HRESULT hr = dialog->Show(nullptr);
        BYTE none[256] = {};
        SetKeyboardState(none);
        EXPECT_EQ(hr, c.picker ? kCancelled : E_ABORT) << c.what;
        std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "falling back to Windows' dialog"), lines.end())
            << c.what;
        std::vector<std::string> ruleLines;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(ruleLines),
                     [](const std::string& line) { return line.rfind("program rule", 0) == 0; });
        EXPECT_EQ(ruleLines, c.decided ? std::vector<std::string>{"program rule for " + orv::ToUtf8(program) +
                                                                  ": " + c.decided}
                                       : std::vector<std::string>{})
            << c.what;
        if (c.picker)
            EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0") << c.what;
        else
            EXPECT_TRUE(script->Transcript().empty()) << c.what << ": no file manager started";
    }
}

} // namespace
