// Every message the file manager sends, handled directly: the state it leaves, the sinks it calls in
// order, the reply it gets, and whether it ends the run.
#include "server/file_dialog.h"
#include "base/log.h"
#include "support/picker_pipe.h"
#include "support/recording_sink.h"
#include "support/shell_item_probes.h"
#include "support/log_lines.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using orv::FileDialog;
using orv::PickerMessage;
using orvtest::RecordingSink;

namespace
{

// ERROR_CANCELLED is 1223 (0x4C7), so this is 0x800704C7, the value a file dialog's Show gives its
// host when the user cancels.
constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// Item pointers differ from run to run; only whether there was one matters here.
std::vector<std::string> Calls(const RecordingSink& sink)
{
    std::vector<std::string> calls;
    for (std::string call : sink.calls)
    {
        if (call.rfind("OnFolderChanging(", 0) == 0 || call.rfind("OnOverwrite(", 0) == 0)
            call = call.substr(0, call.find('(')) +
                   (call.find("(null)") == std::string::npos ? "(item)" : "(null)");
        calls.push_back(call);
    }
    return calls;
}

// The id must be one the dialog holds, because the result of FindControl is dereferenced without a
// test. The reference points into the dialog's own controls, so read it at once and do not keep it
// over a change to them.
const orv::CustomControl& Control(FileDialog& dialog, DWORD id)
{
    return *dialog.Parts().controls.FindControl(id);
}

HWND PickerWindow(FileDialog& dialog)
{
    return dialog.Parts().runSlot.run()->pickerWindow();
}

// Cuts each character to one byte, so it is right for ASCII text only. Messages carry UTF-8, where
// U+00E9 is the two bytes C3 A9, but this would give the single byte E9. The tests use it on
// temporary paths, which therefore have to be ASCII.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += char(c);
    return out;
}

// Gives each test an Open dialog with four controls, a recording sink and a run attached through a
// pipe, without starting a file manager. Tests pass a message to HandleMessage and then look at
// the dialog's parts, at the sink's calls and at what the pipe received.
class Incoming : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // SUCCEEDED also takes S_FALSE, which COM returns when the thread is already initialized.
        // Both results have to be balanced by the CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        dialog = new FileDialog(false);
        // Control ids are single digits and item ids start with the digit of their control (20 and
        // 21 in combo box 2), so a recorded call such as OnItemSelected(4,41) can be read without
        // a table. The controls are in place before the run is attached.
        dialog->AddCheckButton(1, L"check", FALSE);
        dialog->AddComboBox(2);
        dialog->AddControlItem(2, 20, L"a");
        dialog->AddControlItem(2, 21, L"b");
        dialog->AddEditBox(3, L"start");
        dialog->EnableOpenDropDown(4);
        dialog->AddControlItem(4, 40, L"open");
        dialog->AddControlItem(4, 41, L"open read-only");
        // The cookie is dropped because no Unadvise follows. The dialog has to let go of the sink
        // when its last reference goes, and TearDown checks that.
        DWORD cookie = 0;
        dialog->Advise(sink.Events(), &cookie);
        pipe.Attach(*dialog);
    }
    void TearDown() override
    {
        // The order matters: the run is detached while the dialog still exists, the dialog then
        // gives up its references, and COM is closed only after its objects are gone.
        pipe.Detach(*dialog);
        dialog->Release();
        // One reference is the sink's own. A higher count means that some dialog advised with it
        // was not destroyed, which includes the extra dialogs that single tests create.
        EXPECT_EQ(sink.refs, 1);
        CoUninitialize();
    }

    // Types cannot change while a Show is in progress, so they are given with the run detached.
    void SetFileTypesBeforeTheRun(UINT count, const COMDLG_FILTERSPEC* types)
    {
        // Attach starts a new run that counts as having had "ready", so whatever the earlier run
        // held is gone after this call.
        pipe.Detach(*dialog);
        EXPECT_EQ(dialog->SetFileTypes(count, types), S_OK);
        pipe.Attach(*dialog);
    }

    RecordingSink sink{"host", true};
    orvtest::PickerPipe pipe;
    // Holds the reference that came with new; TearDown releases it.
    FileDialog* dialog = nullptr;
};

TEST_F(Incoming, Catalogue)
{
    orvtest::TempDir dir;
    const std::string folder = Narrow(dir.path());
    // What an "ok" chooses exists, as the dialog's options ask.
    const std::wstring one = dir.Touch(L"one.txt");
    const std::wstring two = dir.Touch(L"two.txt");
    // The overwrite question is the host's only on a Save that asks before overwriting.
    FileDialog* saveDialog = new FileDialog(true);
    DWORD saveCookie = 0;
    saveDialog->Advise(sink.Events(), &saveCookie);
    const COMDLG_FILTERSPEC types[] = {{L"A", L"*.a"}, {L"B", L"*.b"}};
    // A fresh run that has not had "ready".
    auto notReady = [&](FileDialog& d) { pipe.Attach(d, false); };
    // The host's setters send live updates to the run; those are not what a case expects in reply.
    auto drain = [&] { pipe.Received(); };

    struct Case
    {
        const char* what;
        PickerMessage message;
        std::function<void(FileDialog&)> before;
        std::function<void(FileDialog&)> check;
        std::vector<std::string> calls;
        std::vector<PickerMessage> replies = {};
        bool ends = false;
        HRESULT result = S_OK;
        // Handled by the Save dialog instead of the fixture's Open one.
        bool save = false;
    } cases[] = {
        {"ready without types",
         {"ready", "4660"},
         notReady,
         [](FileDialog& d) { EXPECT_EQ(PickerWindow(d), reinterpret_cast<HWND>(4660)); },
         {"OnFolderChange()"}},
        // A 64-bit file manager's sign-extended window: a 32-bit host keeps its low half, the handle.
        {"ready from a 64-bit file manager",
         {"ready", "18446744071562067970"},
         notReady,
         [](FileDialog& d) {
             EXPECT_EQ(PickerWindow(d), reinterpret_cast<HWND>(uintptr_t(
                                            sizeof(HWND) == 8 ? 0xFFFFFFFF80000002ull : 0x80000002ull)));
         },
         {"OnFolderChange()"}},
        {"ready with types",
         {"ready", "-1"},
         [&](FileDialog& d) {
             pipe.Detach(d);
             d.SetFileTypes(2, types);
             notReady(d);
         },
         [](FileDialog& d) { EXPECT_EQ(PickerWindow(d), reinterpret_cast<HWND>(~uintptr_t(0))); },
         {"OnFolderChange()", "OnTypeChange()"}},
        {"a second ready is dropped",
         {"ready", "99"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(PickerWindow(d), reinterpret_cast<HWND>(~uintptr_t(0))); },
         {}},
        {"folder with an item",
         {"folder", folder},
         nullptr,
         [&](FileDialog& d) { EXPECT_EQ(d.Parts().results.pickerFolder(), dir.path()); },
         {"OnFolderChanging(item)", "OnFolderChange()"}},
        {"folder missing its field: the computer folder",
         {"folder"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().results.pickerFolder(), L""); },
         {"OnFolderChanging(item)", "OnFolderChange()"}},
        {"folder ::thispc",
         {"folder", "::thispc"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().results.pickerFolder(), L"::thispc"); },
         {"OnFolderChanging(item)", "OnFolderChange()"}},
        {"folder relative is ignored",
         {"folder", "sub"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().results.pickerFolder(), L"::thispc"); },
         {}},
        {"folder empty is ignored",
         {"folder", ""},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().results.pickerFolder(), L"::thispc"); },
         {}},
        {"sel",
         {"sel", "C:\\a", "C:\\b\xc3\xa9"},
         nullptr,
         [](FileDialog& d) {
             EXPECT_EQ(d.Parts().results.selectionPaths(), (orv::PathList{L"C:\\a", L"C:\\b\u00e9"}));
         },
         {"OnSelectionChange()"}},
        {"sel with no paths empties",
         {"sel"},
         [](FileDialog& d) { d.Parts().results.PickerSelected({L"x"}); },
         [](FileDialog& d) { EXPECT_TRUE(d.Parts().results.selectionPaths().empty()); },
         {"OnSelectionChange()"}},
        {"sel stores the plain form of a verbatim path",
         {"sel", "\\\\?\\C:\\a"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().results.selectionPaths(), (orv::PathList{L"C:\\a"})); },
         {"OnSelectionChange()"}},
        {"sel with one relative entry is ignored whole",
         {"sel", "C:\\a", "sub\\x.txt"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().results.selectionPaths(), (orv::PathList{L"C:\\a"})); },
         {}},
        {"sel with an empty entry is ignored whole",
         {"sel", "", "C:\\b"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().results.selectionPaths(), (orv::PathList{L"C:\\a"})); },
         {}},
        {"filename",
         {"filename", "new.txt"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().settings.fileName(), L"new.txt"); },
         {}},
        {"type in range",
         {"type", "2"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().settings.fileTypeIndex(), 2u); },
         {"OnTypeChange()"}},
        {"type out of range is ignored",
         {"type", "3"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.Parts().settings.fileTypeIndex(), 2u); },
         {}},
        {"check on",
         {"check", "1", "1"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(Control(d, 1).checkState, 1); },
         {"OnCheckButtonToggled(1,1)"}},
        {"check only exactly 1 is on",
         {"check", "1", "01"},
         [](FileDialog& d) { d.SetCheckButtonState(1, TRUE); },
         [](FileDialog& d) { EXPECT_EQ(Control(d, 1).checkState, 0); },
         {"OnCheckButtonToggled(1,0)"}},
        {"check on no control", {"check", "99", "1"}, nullptr, nullptr, {}},
        {"pick on a combo box",
         {"pick", "2", "21"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(Control(d, 2).selectedItem, 21u); },
         {"OnItemSelected(2,21)"}},
        {"pick on the Open drop-down is kept",
         {"pick", "4", "41"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(Control(d, 4).selectedItem, 41u); },
         {"OnItemSelected(4,41)"}},
        {"pick on a check button is dropped",
         {"pick", "1", "5"},
         nullptr,
         [](FileDialog& d) { EXPECT_FALSE(Control(d, 1).selectedItem); },
         {}},
        {"pick on no control", {"pick", "77", "1"}, nullptr, nullptr, {}},
        {"button for an id no control has is dropped", {"button", "123"}, nullptr, nullptr, {}},
        {"edit",
         {"edit", "3", "typed\ttext"},
         nullptr,
         [](FileDialog& d) { EXPECT_EQ(Control(d, 3).text, L"typed\ttext"); },
         {}},
        {"edit on no control", {"edit", "8", "x"}, nullptr, nullptr, {}},
        {"activating the Open drop-down", {"activating", "4"}, nullptr, nullptr, {"OnControlActivating(4)"}},
        {"overwrite, no answer",
         {"overwrite", folder + "\\new.txt"},
         nullptr,
         nullptr,
         {"OnOverwrite(item)"},
         {{"reply", "overwrite", "ask"}},
         false,
         S_OK,
         true},
        {"overwrite accepted",
         {"overwrite", folder + "\\new.txt"},
         [&](FileDialog&) { sink.overwriteAnswer = FDEOR_ACCEPT; },
         nullptr,
         {"OnOverwrite(item)"},
         {{"reply", "overwrite", "accept"}},
         false,
         S_OK,
         true},
        {"overwrite refused",
         {"overwrite", folder + "\\new.txt"},
         [&](FileDialog&) { sink.overwriteAnswer = FDEOR_REFUSE; },
         nullptr,
         {"OnOverwrite(item)"},
         {{"reply", "overwrite", "refuse"}},
         false,
         S_OK,
         true},
        {"ok with one path",
         {"ok", "2", folder + "\\one.txt"},
         nullptr,
         [&](FileDialog& d) {
             EXPECT_EQ(d.Parts().settings.fileTypeIndex(), 2u);
             EXPECT_EQ(d.Parts().results.resultPaths(), (orv::PathList{one}));
             EXPECT_EQ(d.Parts().settings.fileName(), L"one.txt");
             EXPECT_FALSE(d.Parts().runSlot.inFileOk());
         },
         {"OnFileOk()"},
         {},
         true,
         S_OK},
        {"ok with two paths keeps the name",
         {"ok", "1", Narrow(one), Narrow(two)},
         [&](FileDialog& d) {
             d.SetOptions(orv::kOpenDefaultOptions | FOS_ALLOWMULTISELECT);
             d.SetFileName(L"kept");
             drain();
         },
         [](FileDialog& d) { EXPECT_EQ(d.Parts().settings.fileName(), L"kept"); },
         {"OnFileOk()"},
         {},
         true,
         S_OK},
        {"ok with a trailing backslash is refused",
         {"ok", "1", "C:\\dir\\"},
         nullptr,
         [](FileDialog& d) {
             EXPECT_EQ(d.Parts().settings.fileName(), L"kept");
             EXPECT_EQ(d.Parts().settings.fileTypeIndex(), 1u);
         },
         {},
         {{"reply", "ok", "refuse", "form"}}},
        {"ok picking a folder keeps the name",
         {"ok", "1", folder},
         [&](FileDialog& d) {
             d.SetOptions(orv::kOpenDefaultOptions | FOS_PICKFOLDERS);
             d.SetFileName(L"kept");
             drain();
         },
         [](FileDialog& d) { EXPECT_EQ(d.Parts().settings.fileName(), L"kept"); },
         {"OnFileOk()"},
         {},
         true,
         S_OK},
        {"ok vetoed",
         {"ok", "1", Narrow(one)},
         [&](FileDialog&) { sink.results["OnFileOk"] = S_FALSE; },
         [](FileDialog& d) { EXPECT_TRUE(d.Parts().results.resultPaths().empty()); },
         {"OnFileOk()"},
         {{"reply", "ok", "refuse", "host"}}},
        {"cancel", {"cancel"}, nullptr, nullptr, {}, {}, true, kCancelled},
        {"unknown verb", {"hello", "x"}, nullptr, nullptr, {}},
        {"verb in another letter case", {"Cancel"}, nullptr, nullptr, {}},
        {"empty verb", {""}, nullptr, nullptr, {}},
    };
    for (Case& c : cases)
    {
        FileDialog& target = c.save ? *saveDialog : *dialog;
        if (c.save)
        {
            pipe.Detach(*dialog);
            pipe.Attach(*saveDialog);
        }
        sink.Clear();
        sink.results.clear();
        sink.overwriteAnswer = FDEOR_DEFAULT;
        if (c.before)
            c.before(target);
        bool done = false;
        HRESULT result = E_PENDING;
        orvtest::HandleMessage(target, c.message, done, result);
        if (c.check)
            c.check(target);
        EXPECT_EQ(Calls(sink), c.calls) << c.what;
        EXPECT_EQ(pipe.Received(), c.replies) << c.what;
        EXPECT_EQ(done, c.ends) << c.what;
        EXPECT_EQ(result, c.ends ? c.result : E_PENDING) << c.what;
        if (c.save)
        {
            pipe.Detach(*saveDialog);
            pipe.Attach(*dialog);
        }
        dialog->SetOptions(orv::kOpenDefaultOptions);
        drain();
    }
    saveDialog->Release();
}

TEST_F(Incoming, GettersInsideOnFileOkSeeTheChosenPaths)
{
    const COMDLG_FILTERSPEC types[] = {{L"A", L"*.a"}, {L"B", L"*.b"}, {L"C", L"*.c"}};
    SetFileTypesBeforeTheRun(3, types);
    dialog->Parts().results.PickerSelected({L"C:\\selected"});
    orvtest::TempDir dir;
    const std::wstring chosen = dir.Touch(L"chosen.txt");
    std::vector<std::wstring> seen;
    bool wasInFileOk = false;
    sink.actions["OnFileOk"] = [&](IUnknown*) {
        wasInFileOk = dialog->Parts().runSlot.inFileOk();
        LPWSTR name = nullptr;
        dialog->GetFileName(&name);
        seen.push_back(name);
        CoTaskMemFree(name);
        UINT index = 0;
        dialog->GetFileTypeIndex(&index);
        seen.push_back(std::to_wstring(index));
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->GetCurrentSelection(&item)))
        {
            PWSTR path = nullptr;
            item->GetDisplayName(SIGDN_FILESYSPATH, &path);
            seen.push_back(path ? path : L"?");
            CoTaskMemFree(path);
            item->Release();
        }
        dialog->SetTitle(L"from a sink");
    };
    bool done = false;
    HRESULT result = E_PENDING;
    orvtest::HandleMessage(*dialog, {"ok", "3", Narrow(chosen)}, done, result);
    EXPECT_TRUE(wasInFileOk);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"chosen.txt", L"3", chosen}));
    EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"title", "from a sink"}})) << "setters send live";
    EXPECT_TRUE(done);
}

TEST_F(Incoming, CloseInsideOnFileOkLeavesTheEndToTheLoop)
{
    orvtest::TempDir logDir;
    const std::string a = Narrow(logDir.Touch(L"a.txt"));
    const std::string b = Narrow(logDir.Touch(L"b.txt"));
    // Set before the run, so that its live update is not taken for a reply.
    pipe.Detach(*dialog);
    dialog->SetOptions(orv::kOpenDefaultOptions | FOS_ALLOWMULTISELECT);
    pipe.Attach(*dialog);
    SetEnvironmentVariableW(L"ORVPICK_LOG", logDir.File(L"log.txt").c_str());
    orv::ResetLogForTesting();
    sink.actions["OnFileOk"] = [&](IUnknown*) { EXPECT_EQ(dialog->Close(E_ABORT), S_OK); };
    bool done = false;
    HRESULT result = E_PENDING;
    orvtest::HandleMessage(*dialog, {"ok", "0", a, b}, done, result);
    EXPECT_FALSE(done) << "the loop ends the run with closeResult";
    EXPECT_EQ(result, E_PENDING);
    EXPECT_TRUE(pipe.live().closing());
    EXPECT_EQ(pipe.live().closeResult(), E_ABORT);
    EXPECT_EQ(dialog->Parts().results.resultPaths().size(), 2u);
    EXPECT_TRUE(pipe.Received().empty()) << "no reply";

    sink.actions.clear();
    sink.results["OnFileOk"] = S_FALSE;
    // A fresh run, not closing.
    pipe.Attach(*dialog);
    orvtest::HandleMessage(*dialog, {"ok", "0", a}, done, result);
    EXPECT_EQ(
        orvtest::LogTextOf(logDir.File(L"log.txt")), "  OnFileOk sink " + RecordingSink::Ptr(sink.Events()) +
                                                         " (" +
                                                         [] {
                                                             char path[MAX_PATH];
                                                             GetModuleFileNameA(nullptr, path, MAX_PATH);
                                                             return std::string(path);
                                                         }() +
                                                         ") -> 00000000\r\n"
                                                         "ok: 2 paths, OnFileOk accepted, closing=1\r\n"
                                                         "  OnFileOk sink " +
                                                         RecordingSink::Ptr(sink.Events()) + " (" +
                                                         [] {
                                                             char path[MAX_PATH];
                                                             GetModuleFileNameA(nullptr, path, MAX_PATH);
                                                             return std::string(path);
                                                         }() +
                                                         ") -> 00000001\r\n"
                                                         "ok: 1 paths, OnFileOk refused, closing=0\r\n");
    SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
    orv::ResetLogForTesting();
}

TEST_F(Incoming, OkDeliversExactlyWhatItNamesOrNothing)
{
    orvtest::TempDir dir;
    std::wstring longName = dir.File(L"a rather long folder name");
    ASSERT_TRUE(CreateDirectoryW(longName.c_str(), nullptr));
    std::wstring file = longName + L"\\content of the file.txt";
    CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    wchar_t shortBuffer[MAX_PATH] = {};
    GetShortPathNameW(file.c_str(), shortBuffer, MAX_PATH);
    std::wstring shortForm = shortBuffer;
    const std::string wide30000 = "C:\\" + std::string(30000, 'a');
    // Several paths are allowed, so that it is their form that refuses an "ok".
    constexpr FILEOPENDIALOGOPTIONS kFiles = orv::kOpenDefaultOptions | FOS_ALLOWMULTISELECT;
    constexpr FILEOPENDIALOGOPTIONS kNewFile = orv::kOpenDefaultOptions & ~FOS_FILEMUSTEXIST;
    constexpr FILEOPENDIALOGOPTIONS kFolders = kFiles | FOS_PICKFOLDERS;
    struct Case
    {
        const char* what;
        PickerMessage message;
        FILEOPENDIALOGOPTIONS options;
        // The reason of the refusal the file manager is told; null when the "ok" is taken.
        const char* refusal;
        // Null: refused. Otherwise what resultPaths holds, and the names of GetResults' items.
        std::optional<std::vector<std::wstring>> stored;
        std::vector<std::wstring> names = {};
    } cases[] = {
        {"no path", {"ok", "0"}, kFiles, "count", std::nullopt},
        {"one empty path", {"ok", "0", ""}, kFiles, "form", std::nullopt},
        {"a relative path", {"ok", "0", "sub\\x.txt"}, kFiles, "form", std::nullopt},
        {"a trailing backslash", {"ok", "0", "C:\\windows\\"}, kFiles, "form", std::nullopt},
        {"a trailing dot", {"ok", "0", "C:\\windows."}, kFiles, "form", std::nullopt},
        {"30,000 characters", {"ok", "0", wide30000}, kFiles, "toolong", std::nullopt},
        {"a verbatim path too long for its plain form",
         {"ok", "0", "\\\\?\\" + wide30000},
         kFiles,
         "toolong",
         std::nullopt},
        {"eight mixed forms",
         {"ok", "0", "C:windows", "\\windows\\win.ini", "shell:Desktop", "C:\\windows\\..\\users",
          "\\\\.\\pipe\\x", "::{20d04fe0-3aea-1069-a2d8-08002b30309d}", "C:\\windows\\win.ini",
          "C:\\windows"},
         kFiles,
         "form",
         std::nullopt},
        {"one good path beside a bad one",
         {"ok", "0", "C:\\windows\\win.ini", "C:\\windows\\.\\x"},
         kFiles,
         "form",
         std::nullopt},
        {"a verbatim path is stored plain",
         {"ok", "0", "\\\\?\\C:\\windows\\win.ini"},
         kFiles,
         nullptr,
         std::vector<std::wstring>{L"C:\\windows\\win.ini"},
         {L"C:\\windows\\win.ini"}},
        {"a file that does not exist yet",
         {"ok", "0", Narrow(dir.File(L"new.txt"))},
         kNewFile,
         nullptr,
         std::vector<std::wstring>{dir.File(L"new.txt")},
         {dir.File(L"new.txt")}},
        {"a short name is the file's long name",
         {"ok", "0", Narrow(shortForm)},
         kFiles,
         nullptr,
         std::vector<std::wstring>{shortForm},
         {file}},
        {"a device name", {"ok", "0", "C:\\windows\\CON"}, kFiles, "form", std::nullopt},
        // Converted, the bytes would name another file.
        {"bytes that are not UTF-8", {"ok", "0", "C:\\windows\\win\xff.ini"}, kFiles, "form", std::nullopt},
        {"a surrogate in UTF-8", {"ok", "0", "C:\\windows\\\xed\xa0\x80.ini"}, kFiles, "form", std::nullopt},
        {"::thispc on a folder pick",
         {"ok", "0", "::thispc"},
         kFolders,
         nullptr,
         std::vector<std::wstring>{L"::thispc"},
         {L"thispc"}},
        {"several paths, one item each",
         {"ok", "0", "C:\\windows", "::thispc", Narrow(longName)},
         kFolders,
         nullptr,
         std::vector<std::wstring>{L"C:\\windows", L"::thispc", longName},
         {L"C:\\windows", L"thispc", longName}},
    };
    for (const Case& c : cases)
    {
        sink.Clear();
        dialog->Parts().results.ClearResults();
        // The host's settings come before the run, so that their live updates are not in the replies.
        pipe.Detach(*dialog);
        dialog->SetFileName(L"kept");
        dialog->SetFileTypeIndex(0);
        dialog->SetOptions(c.options);
        pipe.Attach(*dialog);
        bool done = false;
        HRESULT result = E_PENDING;
        orvtest::HandleMessage(*dialog, c.message, done, result);
        if (!c.stored)
        {
            EXPECT_EQ(Calls(sink), std::vector<std::string>{}) << c.what << ": no sink is asked";
            EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"reply", "ok", "refuse", c.refusal}}))
                << c.what;
            EXPECT_FALSE(done) << c.what;
            EXPECT_TRUE(dialog->Parts().results.resultPaths().empty()) << c.what;
            EXPECT_EQ(dialog->Parts().settings.fileName(), L"kept") << c.what;
            continue;
        }
        EXPECT_EQ(Calls(sink), std::vector<std::string>{"OnFileOk()"}) << c.what;
        EXPECT_TRUE(done) << c.what;
        EXPECT_EQ(dialog->Parts().results.resultPaths(), orv::PathList(*c.stored)) << c.what;
        IShellItemArray* items = nullptr;
        ASSERT_EQ(dialog->GetResults(&items), S_OK) << c.what;
        std::vector<std::wstring> names = orvtest::NamesOf(orvtest::Adopt(items).Get());
        ASSERT_EQ(names.size(), c.names.size()) << c.what;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(CompareStringOrdinal(names[i].c_str(), -1, c.names[i].c_str(), -1, TRUE), CSTR_EQUAL)
                << c.what << ": " << Narrow(names[i]);
        IShellItem* first = nullptr;
        ASSERT_EQ(dialog->GetResult(&first), S_OK) << c.what;
        EXPECT_EQ(CompareStringOrdinal(orvtest::NameOf(orvtest::Adopt(first).Get()).c_str(), -1,
                                       c.names[0].c_str(), -1, TRUE),
                  CSTR_EQUAL)
            << c.what << ": GetResult agrees with GetResults";
    }
}

// A type index from the file manager counts from 1 and is used only up to the number of types the
// host set. A "type" outside that range is dropped without a call, while an "ok" still ends in
// OnFileOk and only its index is left unused.
TEST_F(Incoming, NumbersOutsideTheHostsRangeAreIgnored)
{
    const COMDLG_FILTERSPEC types[] = {{L"A", L"*.a"}, {L"B", L"*.b"}};
    // A file that exists, as the Open dialog's options ask.
    const char* const kFile = "C:\\windows\\win.ini";
    struct Case
    {
        const char* what;
        // How many of the two types the dialog is given; 0 leaves it without types, and its index
        // then reads 0 and not 1.
        UINT types;
        PickerMessage message;
        // The index the host reads afterwards. 4000000000 fits an unsigned 32-bit number but would
        // be -294967296 as a signed one, so it tells whether the upper limit is compared without a
        // sign.
        UINT index;
        std::vector<std::string> calls;
    } cases[] = {
        {"type in range", 2, {"type", "2"}, 2, {"OnTypeChange()"}},
        {"type 99", 2, {"type", "99"}, 1, {}},
        {"type 0", 2, {"type", "0"}, 1, {}},
        {"type 4000000000", 2, {"type", "4000000000"}, 1, {}},
        {"type -1", 2, {"type", "-1"}, 1, {}},
        {"type without digits", 2, {"type", "x"}, 1, {}},
        {"type with no types set", 0, {"type", "1"}, 0, {}},
        {"ok in range", 2, {"ok", "2", kFile}, 2, {"OnFileOk()"}},
        {"ok with 4000000000 is still an answer", 2, {"ok", "4000000000", kFile}, 1, {"OnFileOk()"}},
        {"ok with 0 while types are set", 2, {"ok", "0", kFile}, 1, {"OnFileOk()"}},
        {"ok with 1 and no types", 0, {"ok", "1", kFile}, 0, {"OnFileOk()"}},
    };
    for (const Case& c : cases)
    {
        pipe.Detach(*dialog);
        // Each case has its own dialog, so the index starts at 1 with types and at 0 without,
        // whatever the case before it did.
        FileDialog* fresh = new FileDialog(false);
        DWORD cookie = 0;
        fresh->Advise(sink.Events(), &cookie);
        if (c.types)
            fresh->SetFileTypes(c.types, types);
        pipe.Attach(*fresh);
        sink.Clear();
        bool done = false;
        HRESULT result = E_PENDING;
        orvtest::HandleMessage(*fresh, c.message, done, result);
        // 99 is no expected value, so a getter that leaves the index untouched is noticed.
        UINT index = 99;
        fresh->GetFileTypeIndex(&index);
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(Calls(sink), c.calls) << c.what;
        pipe.Detach(*fresh);
        fresh->Release();
        // TearDown detaches the fixture's dialog, so the pipe is given back to it.
        pipe.Attach(*dialog);
    }
}

TEST_F(Incoming, ControlEventsOnlyForControlsThatCanRaiseThem)
{
    pipe.Detach(*dialog);
    // Besides the fixture's check button 1, combo box 2 (20, 21), edit box 3 and Open drop-down 4:
    dialog->AddPushButton(5, L"push");
    dialog->AddMenu(6, L"menu");
    dialog->AddControlItem(6, 60, L"entry");
    dialog->AddRadioButtonList(7);
    dialog->AddControlItem(7, 70, L"one");
    dialog->AddControlItem(7, 71, L"two");
    dialog->AddText(8, L"text");
    dialog->AddPushButton(9, L"disabled");
    dialog->SetControlState(9, CDCS_VISIBLE);
    dialog->AddCheckButton(10, L"hidden", FALSE);
    dialog->SetControlState(10, CDCS_ENABLED);
    dialog->StartVisualGroup(11, L"hidden group");
    dialog->AddCheckButton(12, L"in the hidden group", FALSE);
    dialog->EndVisualGroup();
    dialog->SetControlState(11, CDCS_ENABLED);
    dialog->StartVisualGroup(13, L"group");
    dialog->AddPushButton(14, L"in a shown group");
    dialog->EndVisualGroup();
    dialog->SetControlItemState(2, 21, CDCS_VISIBLE);
    // State bits beyond enabled and visible are the host's own: they neither allow nor refuse.
    dialog->AddPushButton(15, L"further bits");
    dialog->SetControlState(15, CDCONTROLSTATEF(0x80000007));
    dialog->AddPushButton(16, L"further bits, hidden");
    dialog->SetControlState(16, CDCONTROLSTATEF(CDCS_ENABLED | 4));
    pipe.Attach(*dialog);
    struct Case
    {
        PickerMessage message;
        std::vector<std::string> calls;
    } cases[] = {
        {{"check", "1", "1"}, {"OnCheckButtonToggled(1,1)"}},
        {{"check", "5", "1"}, {}},
        {{"check", "10", "1"}, {}},
        {{"check", "12", "1"}, {}},
        {{"check", "99", "1"}, {}},
        {{"pick", "2", "20"}, {"OnItemSelected(2,20)"}},
        // The item already selected, picked again: the host hears it again.
        {{"pick", "2", "20"}, {"OnItemSelected(2,20)"}},
        {{"pick", "2", "21"}, {}},
        {{"pick", "2", "12345"}, {}},
        {{"pick", "2"}, {}},
        {{"pick", "4", "40"}, {"OnItemSelected(4,40)"}},
        {{"pick", "6", "60"}, {"OnItemSelected(6,60)"}},
        {{"pick", "7", "71"}, {"OnItemSelected(7,71)"}},
        {{"pick", "1", "5"}, {}},
        {{"button", "5"}, {"OnButtonClicked(5)"}},
        {{"button", "14"}, {"OnButtonClicked(14)"}},
        {{"button", "1"}, {}},
        {{"button", "9"}, {}},
        {{"button", "15"}, {"OnButtonClicked(15)"}},
        {{"button", "16"}, {}},
        {{"button", "999"}, {}},
        {{"button"}, {}},
        {{"activating", "6"}, {"OnControlActivating(6)"}},
        {{"activating", "4"}, {"OnControlActivating(4)"}},
        {{"activating", "2"}, {}},
        {{"activating", "4242"}, {}},
        {{"edit", "3", "typed"}, {}},
        {{"edit", "8", "x"}, {}},
    };
    for (const Case& c : cases)
    {
        sink.Clear();
        bool done = false;
        HRESULT result = E_PENDING;
        orvtest::HandleMessage(*dialog, c.message, done, result);
        EXPECT_EQ(Calls(sink), c.calls) << c.message[0] << " " << (c.message.size() > 1 ? c.message[1] : "");
    }
    EXPECT_EQ(Control(*dialog, 2).selectedItem, 20u) << "only the item it holds, enabled and visible";
    EXPECT_FALSE(Control(*dialog, 6).selectedItem) << "a menu keeps no choice";
    EXPECT_EQ(Control(*dialog, 7).selectedItem, 71u);
    EXPECT_EQ(Control(*dialog, 10).checkState, 0) << "nothing stored for a hidden control";
    EXPECT_EQ(Control(*dialog, 12).checkState, 0) << "nor for a member of a hidden group";
    EXPECT_EQ(Control(*dialog, 3).text, L"typed");
    EXPECT_EQ(Control(*dialog, 8).text, L"") << "edit only for an edit box";
}

TEST_F(Incoming, BeforeReadyOnlyAnAnswerIsTaken)
{
    const COMDLG_FILTERSPEC types[] = {{L"A", L"*.a"}, {L"B", L"*.b"}};
    SetFileTypesBeforeTheRun(2, types);
    for (const PickerMessage& message : std::vector<PickerMessage>{{"folder", "C:\\windows"},
                                                                   {"sel", "C:\\a"},
                                                                   {"filename", "x"},
                                                                   {"type", "2"},
                                                                   {"check", "1", "1"},
                                                                   {"pick", "2", "20"},
                                                                   {"edit", "3", "x"},
                                                                   {"overwrite", "C:\\a"},
                                                                   {"ok", "1", "C:\\windows\\win.ini"},
                                                                   {"cancel"}})
    {
        pipe.Attach(*dialog, false);
        sink.Clear();
        bool done = false;
        HRESULT result = E_PENDING;
        orvtest::HandleMessage(*dialog, message, done, result);
        bool answer = message[0] == "ok" || message[0] == "cancel";
        EXPECT_EQ(done, answer) << message[0];
        EXPECT_EQ(sink.calls.empty(), !answer || message[0] == "cancel") << message[0];
        EXPECT_TRUE(pipe.Received().empty()) << message[0] << ": no reply";
        if (!answer)
        {
            EXPECT_TRUE(dialog->Parts().results.selectionPaths().empty());
            EXPECT_EQ(dialog->Parts().settings.fileName(), L"") << message[0];
            EXPECT_EQ(dialog->Parts().settings.fileTypeIndex(), 1u) << message[0];
            EXPECT_EQ(Control(*dialog, 1).checkState, 0) << message[0];
            EXPECT_EQ(Control(*dialog, 3).text, L"start") << message[0];
        }
    }
}

// A resident's "ready" must name a window of the resident, which the hung-window rule then watches;
// a started file manager's is taken as it comes. A refused one leaves the run as before any "ready".
TEST_F(Incoming, AResidentsReadyNamesAWindowOfItsOwn)
{
    HWND own = CreateWindowExW(0, L"STATIC", L"picker", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    const HWND desktop = GetDesktopWindow();
    struct Case
    {
        const char* what;
        DWORD resident; // 0: a started file manager
        HWND window;
        bool taken;
    } cases[] = {
        {"a started file manager's window", 0, own, true},
        {"a started file manager naming another's window", 0, desktop, true},
        {"the resident's own window", GetCurrentProcessId(), own, true},
        {"another program's window", GetCurrentProcessId(), desktop, false},
        {"no window", GetCurrentProcessId(), nullptr, false},
        {"a window of its own, not the resident's", GetCurrentProcessId() + 4, own, false},
    };
    for (const Case& c : cases)
    {
        pipe.Attach(*dialog, false);
        pipe.live().ServedByResident(c.resident);
        std::vector<std::string> heard;
        pipe.live().SetRefusalListener(
            [](void* context, const char* reason) {
                static_cast<std::vector<std::string>*>(context)->push_back(reason);
            },
            &heard);
        sink.Clear();
        bool done = false;
        HRESULT result = E_PENDING;
        orvtest::HandleMessage(*dialog, {"ready", std::to_string(reinterpret_cast<uintptr_t>(c.window))},
                               done, result);
        EXPECT_FALSE(done) << c.what;
        EXPECT_EQ(pipe.live().pickerReady(), c.taken) << c.what;
        EXPECT_EQ(PickerWindow(*dialog), c.taken ? c.window : nullptr) << c.what;
        EXPECT_EQ(sink.calls.empty(), !c.taken) << c.what;
        EXPECT_TRUE(pipe.Received().empty()) << c.what << ": no reply";
        if (c.taken)
            EXPECT_TRUE(heard.empty()) << c.what;
        else
        {
            ASSERT_EQ(heard.size(), 1u) << c.what;
            EXPECT_EQ(heard[0].rfind("ready refused: window ", 0), 0u) << heard[0];
        }
    }
    DestroyWindow(own);
}

} // namespace
