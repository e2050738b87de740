// Every message the file manager sends, handled directly: the state it leaves, the sinks it calls in
// order, the reply it gets, and whether it ends the run.
#include "server/file_dialog.h"
#include "server/log.h"
#include "support/picker_pipe.h"
#include "support/recording_sink.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <functional>

using orv::FileDialog;
using orv::PickerMessage;
using orvtest::RecordingSink;

namespace
{

constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// Item pointers differ from run to run; only whether there was one matters here.
std::vector<std::string> Calls(const RecordingSink& sink)
{
    std::vector<std::string> calls;
    for (std::string call : sink.calls)
    {
        if (call.rfind("OnFolderChanging(", 0) == 0 || call.rfind("OnOverwrite(", 0) == 0)
            call = call.substr(0, call.find('(')) + (call.find("(null)") == std::string::npos ? "(item)" : "(null)");
        calls.push_back(call);
    }
    return calls;
}

class Incoming : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        dialog = new FileDialog(false);
        dialog->AddCheckButton(1, L"check", FALSE);
        dialog->AddComboBox(2);
        dialog->AddControlItem(2, 20, L"a");
        dialog->AddControlItem(2, 21, L"b");
        dialog->AddEditBox(3, L"start");
        dialog->EnableOpenDropDown(4);
        dialog->AddControlItem(4, 40, L"open");
        dialog->AddControlItem(4, 41, L"open read-only");
        DWORD cookie = 0;
        dialog->Advise(sink.Events(), &cookie);
        pipe.Attach(*dialog);
    }
    void TearDown() override
    {
        pipe.Detach(*dialog);
        dialog->Release();
        EXPECT_EQ(sink.refs, 1);
        CoUninitialize();
    }

    RecordingSink sink{"host", true};
    orvtest::PickerPipe pipe;
    FileDialog* dialog = nullptr;
};

TEST_F(Incoming, Catalogue)
{
    orvtest::TempDir dir;
    std::string folder;
    for (wchar_t c : dir.path())
        folder += char(c);
    const COMDLG_FILTERSPEC types[] = {{L"A", L"*.a"}};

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
    } cases[] = {
        {"ready without types", {"ready", "4660"}, nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.pickerWindow, reinterpret_cast<HWND>(4660)); }, {"OnFolderChange()"}},
        // A 64-bit file manager's sign-extended window: a 32-bit host keeps its low half, the handle.
        {"ready from a 64-bit file manager", {"ready", "18446744071562067970"}, nullptr,
         [](FileDialog& d) {
             EXPECT_EQ(d.pickerWindow, reinterpret_cast<HWND>(uintptr_t(sizeof(HWND) == 8 ? 0xFFFFFFFF80000002ull
                                                                                           : 0x80000002ull)));
         },
         {"OnFolderChange()"}},
        {"ready with types", {"ready", "-1"}, [&](FileDialog& d) { d.SetFileTypes(1, types); },
         [](FileDialog& d) { EXPECT_EQ(d.pickerWindow, reinterpret_cast<HWND>(~uintptr_t(0))); },
         {"OnFolderChange()", "OnTypeChange()"}},
        {"folder with an item", {"folder", folder}, nullptr,
         [&](FileDialog& d) { EXPECT_EQ(d.pickerFolder, dir.path()); }, {"OnFolderChanging(item)", "OnFolderChange()"}},
        {"folder missing its field: the computer folder", {"folder"}, nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.pickerFolder, L""); }, {"OnFolderChanging(item)", "OnFolderChange()"}},
        {"sel", {"sel", "C:\\a", "C:\\b\xc3\xa9"}, nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.selectionPaths, (std::vector<std::wstring>{L"C:\\a", L"C:\\b\u00e9"})); },
         {"OnSelectionChange()"}},
        {"sel with no paths empties", {"sel"}, [](FileDialog& d) { d.selectionPaths = {L"x"}; },
         [](FileDialog& d) { EXPECT_TRUE(d.selectionPaths.empty()); }, {"OnSelectionChange()"}},
        {"filename", {"filename", "new.txt"}, nullptr, [](FileDialog& d) { EXPECT_EQ(d.fileName, L"new.txt"); }, {}},
        {"type stored as sent", {"type", "9"}, nullptr, [](FileDialog& d) { EXPECT_EQ(d.fileTypeIndex, 9u); },
         {"OnTypeChange()"}},
        {"type without digits", {"type", "x"}, nullptr, [](FileDialog& d) { EXPECT_EQ(d.fileTypeIndex, 0u); },
         {"OnTypeChange()"}},
        {"check on", {"check", "1", "1"}, nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.FindControl(1)->checkState, 1); }, {"OnCheckButtonToggled(1,1)"}},
        {"check only exactly 1 is on", {"check", "1", "01"}, [](FileDialog& d) { d.FindControl(1)->checkState = 1; },
         [](FileDialog& d) { EXPECT_EQ(d.FindControl(1)->checkState, 0); }, {"OnCheckButtonToggled(1,0)"}},
        {"check on no control", {"check", "99", "1"}, nullptr, nullptr, {}},
        {"pick on a combo box", {"pick", "2", "21"}, nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.FindControl(2)->selectedItem, 21u); }, {"OnItemSelected(2,21)"}},
        {"pick on the Open drop-down is kept", {"pick", "4", "41"}, nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.FindControl(4)->selectedItem, 41u); }, {"OnItemSelected(4,41)"}},
        {"pick on a check button is only notified", {"pick", "1", "5"}, nullptr,
         [](FileDialog& d) { EXPECT_FALSE(d.FindControl(1)->selectedItem); }, {"OnItemSelected(1,5)"}},
        {"pick on no control", {"pick", "77", "1"}, nullptr, nullptr, {}},
        {"button not looked up", {"button", "123"}, nullptr, nullptr, {"OnButtonClicked(123)"}},
        {"edit", {"edit", "3", "typed\ttext"}, nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.FindControl(3)->text, L"typed\ttext"); }, {}},
        {"edit on no control", {"edit", "8", "x"}, nullptr, nullptr, {}},
        {"activating not looked up", {"activating", "4294967294"}, nullptr, nullptr,
         {"OnControlActivating(4294967294)"}},
        {"overwrite, no answer", {"overwrite", folder + "\\new.txt"}, nullptr, nullptr, {"OnOverwrite(item)"},
         {{"reply", "overwrite", "ask"}}},
        {"overwrite accepted", {"overwrite", folder + "\\new.txt"},
         [&](FileDialog&) { sink.overwriteAnswer = FDEOR_ACCEPT; }, nullptr, {"OnOverwrite(item)"},
         {{"reply", "overwrite", "accept"}}},
        {"overwrite refused", {"overwrite", folder + "\\new.txt"},
         [&](FileDialog&) { sink.overwriteAnswer = FDEOR_REFUSE; }, nullptr, {"OnOverwrite(item)"},
         {{"reply", "overwrite", "refuse"}}},
        {"ok with one path", {"ok", "2", "C:\\d\\one.txt"}, nullptr,
         [](FileDialog& d) {
             EXPECT_EQ(d.fileTypeIndex, 2u);
             EXPECT_EQ(d.resultPaths, (std::vector<std::wstring>{L"C:\\d\\one.txt"}));
             EXPECT_EQ(d.fileName, L"one.txt");
             EXPECT_FALSE(d.inFileOk);
         },
         {"OnFileOk()"}, {}, true, S_OK},
        {"ok with two paths keeps the name", {"ok", "1", "C:\\a", "C:\\b"},
         [](FileDialog& d) { d.fileName = L"kept"; }, [](FileDialog& d) { EXPECT_EQ(d.fileName, L"kept"); },
         {"OnFileOk()"}, {}, true, S_OK},
        {"ok with a trailing backslash empties the name", {"ok", "1", "C:\\dir\\"}, nullptr,
         [](FileDialog& d) { EXPECT_EQ(d.fileName, L""); }, {"OnFileOk()"}, {}, true, S_OK},
        {"ok picking a folder keeps the name", {"ok", "1", "C:\\dir"},
         [](FileDialog& d) {
             d.options |= FOS_PICKFOLDERS;
             d.fileName = L"kept";
         },
         [](FileDialog& d) { EXPECT_EQ(d.fileName, L"kept"); }, {"OnFileOk()"}, {}, true, S_OK},
        {"ok vetoed", {"ok", "1", "C:\\a"}, [&](FileDialog&) { sink.results["OnFileOk"] = S_FALSE; },
         [](FileDialog& d) { EXPECT_TRUE(d.resultPaths.empty()); }, {"OnFileOk()"}, {{"reply", "ok", "refuse"}}},
        {"cancel", {"cancel"}, nullptr, nullptr, {}, {}, true, kCancelled},
        {"unknown verb", {"hello", "x"}, nullptr, nullptr, {}},
        {"verb in another letter case", {"Cancel"}, nullptr, nullptr, {}},
        {"empty verb", {""}, nullptr, nullptr, {}},
    };
    for (Case& c : cases)
    {
        sink.Clear();
        sink.results.clear();
        sink.overwriteAnswer = FDEOR_DEFAULT;
        if (c.before)
            c.before(*dialog);
        bool done = false;
        HRESULT result = E_PENDING;
        dialog->HandlePickerMessage(c.message, done, result);
        if (c.check)
            c.check(*dialog);
        EXPECT_EQ(Calls(sink), c.calls) << c.what;
        EXPECT_EQ(pipe.Received(), c.replies) << c.what;
        EXPECT_EQ(done, c.ends) << c.what;
        EXPECT_EQ(result, c.ends ? c.result : E_PENDING) << c.what;
        dialog->options = orv::kOpenDefaultOptions;
    }
}

TEST_F(Incoming, GettersInsideOnFileOkSeeTheChosenPaths)
{
    dialog->selectionPaths = {L"C:\\selected"};
    std::vector<std::wstring> seen;
    bool wasInFileOk = false;
    sink.actions["OnFileOk"] = [&](IUnknown*) {
        wasInFileOk = dialog->inFileOk;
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
    dialog->HandlePickerMessage({"ok", "3", "C:\\chosen.txt"}, done, result);
    EXPECT_TRUE(wasInFileOk);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"chosen.txt", L"3", L"C:\\chosen.txt"}));
    EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"title", "from a sink"}})) << "setters send live";
    EXPECT_TRUE(done);
}

TEST_F(Incoming, CloseInsideOnFileOkLeavesTheEndToTheLoop)
{
    orvtest::TempDir logDir;
    SetEnvironmentVariableW(L"ORVPICK_LOG", logDir.File(L"log.txt").c_str());
    orv::ResetLogForTesting();
    sink.actions["OnFileOk"] = [&](IUnknown*) { EXPECT_EQ(dialog->Close(E_ABORT), S_OK); };
    bool done = false;
    HRESULT result = E_PENDING;
    dialog->HandlePickerMessage({"ok", "1", "C:\\a", "C:\\b"}, done, result);
    EXPECT_FALSE(done) << "the loop ends the run with closeResult";
    EXPECT_EQ(result, E_PENDING);
    EXPECT_TRUE(dialog->closing);
    EXPECT_EQ(dialog->closeResult, E_ABORT);
    EXPECT_EQ(dialog->resultPaths.size(), 2u);
    EXPECT_TRUE(pipe.Received().empty()) << "no reply";

    sink.actions.clear();
    sink.results["OnFileOk"] = S_FALSE;
    dialog->closing = false;
    dialog->HandlePickerMessage({"ok", "1"}, done, result);
    EXPECT_EQ(orvtest::ReadBytes(logDir.File(L"log.txt")),
              "  OnFileOk sink " + RecordingSink::Ptr(sink.Events()) + " (" + [] {
                  char path[MAX_PATH];
                  GetModuleFileNameA(nullptr, path, MAX_PATH);
                  return std::string(path);
              }() + ") -> 00000000\r\n"
                    "ok: 2 paths, OnFileOk accepted, closing=1\r\n"
                    "  OnFileOk sink " + RecordingSink::Ptr(sink.Events()) + " (" + [] {
                  char path[MAX_PATH];
                  GetModuleFileNameA(nullptr, path, MAX_PATH);
                  return std::string(path);
              }() + ") -> 00000001\r\n"
                    "ok: 0 paths, OnFileOk refused, closing=0\r\n");
    SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
    orv::ResetLogForTesting();
}

} // namespace
