// The file manager's messages through Show: control events and the control batches that host changes
// cause, odd fields, sinks that advise and unadvise while being notified, and the overwrite question.
#include "support/show_fixture.h"

#include <functional>

using orvtest::AfterGo;
using orvtest::kCancelled;
using orvtest::RecordingSink;
using orvtest::ThenClosed;
using orvtest::WireForm;

namespace
{

// Turns bytes into the hex that the script's raw command takes, so a test can send bytes a plain
// script line could not carry, such as a NUL or invalid UTF-8. "\ta" becomes "0961".
std::string Hex(const std::string& bytes)
{
    std::string hex;
    // Two digits and the terminator that snprintf writes.
    char digits[3];
    // Read as unsigned, because a negative char would be widened with its sign: 0xff would print
    // as ffffffff and be cut to the buffer.
    for (unsigned char c : bytes)
    {
        // The width of two keeps the leading zero. Without it a newline would become "a" instead
        // of "0a", and the digits after it would pair up wrongly.
        snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    return hex;
}

// Script lines that send one message whose last field is `size` bytes 'a' after `head`.
std::vector<std::string> SendLong(const std::string& head, size_t size)
{
    // The message is complete only with the newline (0a) in the third line; 61 is the letter 'a'
    // in hex. The head must already end where the long field goes on, so it brings its own tab,
    // and its backslashes are doubled as the wire form wants them.
    return {"raw " + Hex(head), "bulk " + std::to_string(size) + " 61", "raw 0a"};
}

// A script line that chooses a file that exists, as an Open dialog's options ask.
constexpr char kOkExisting[] = "send ok\t1\tC:\\\\windows\\\\win.ini";

// Item pointers differ from run to run; only whether there was one matters.
std::vector<std::string> Calls(const RecordingSink& sink)
{
    std::vector<std::string> calls;
    // Takes a copy of the string, since it is rewritten below and the sink's own record must stay
    // as it was.
    for (std::string call : sink.calls)
    {
        // rfind with position 0 matches only at the start, so this is a prefix test.
        // "OnFolderChange()" does not match "OnFolderChanging(" and passes through unchanged.
        bool withItem = call.rfind("OnFolderChanging(", 0) == 0 || call.rfind("OnOverwrite(", 0) == 0;
        bool null = call.find("(null)") != std::string::npos;
        // Cuts at the first parenthesis and puts a fixed word in place of the pointer, so the
        // result can be compared with a literal such as "OnOverwrite(item)".
        if (withItem)
            call = call.substr(0, call.find('(')) + (null ? "(null)" : "(item)");
        calls.push_back(call);
    }
    return calls;
}

// A check button in a group, a combo box, an edit box, a push button, a radio button list and a menu.
void AddControls(orv::FileDialog& dialog)
{
    // Position and order matter here. The check button belongs to group 5 because it is added
    // between the start and end calls, and the order of the calls is the order of the lines in
    // InitialBatch. A change here has to be repeated there and in BatchLine.
    dialog.StartVisualGroup(5, L"Options");
    dialog.AddCheckButton(10, L"Read-only", FALSE);
    dialog.EndVisualGroup();
    dialog.AddComboBox(20);
    dialog.AddControlItem(20, 1, L"UTF-8");
    dialog.AddControlItem(20, 2, L"ANSI");
    dialog.AddEditBox(30, L"start");
    dialog.AddPushButton(40, L"Preview");
    dialog.AddRadioButtonList(50);
    dialog.AddControlItem(50, 7, L"first");
    dialog.AddControlItem(50, 8, L"second");
    dialog.AddMenu(60, L"Recent");
    dialog.AddControlItem(60, 1, L"one.txt");
}

// The batch of AddControls as the host left it; tests change the lines their callbacks change.
std::vector<std::string> InitialBatch()
{
    // After its id, a ctl line holds the kind, state, label, text, check state, selected item and
    // enclosing group. State 3 is CDCS_ENABLED | CDCS_VISIBLE, and -1 stands for no selection or
    // no group. So the check button's 5 is its group, and the radio list's 7 is its first item,
    // selected without any call asking for it, while the combo box starts with no selection.
    return {
        "ctlreset",
        "ctl\t5\t8\t3\tOptions\t\t0\t-1\t-1\t0",
        "ctl\t10\t0\t3\tRead-only\t\t0\t-1\t5\t0",
        "ctl\t20\t1\t3\t\t\t0\t-1\t-1\t0",
        "item\t20\t1\t3\tUTF-8",
        "item\t20\t2\t3\tANSI",
        "ctl\t30\t4\t3\t\tstart\t0\t-1\t-1\t0",
        "ctl\t40\t3\t3\tPreview\t\t0\t-1\t-1\t0",
        "ctl\t50\t2\t3\t\t\t0\t7\t-1\t0",
        "item\t50\t7\t3\tfirst",
        "item\t50\t8\t3\tsecond",
        "ctl\t60\t7\t3\tRecent\t\t0\t-1\t-1\t0",
        "item\t60\t1\t3\tone.txt",
        "ctldone",
    };
}
// Indexes into InitialBatch, where 0 is "ctlreset". The enum is unscoped so that a name works
// directly as a subscript. The numbers hold only until a line is inserted or erased, so a test
// edits lines by index first and changes the length last.
enum BatchLine : size_t
{
    kGroup = 1,
    kCheck = 2,
    kCombo = 3,
    kComboItem1 = 4,
    kComboItem2 = 5,
    kEdit = 6,
    kButton = 7,
    kRadio = 8,
    kRadioItem7 = 9,
    kMenuItem1 = 12,
};

class ControlEvents : public orvtest::ShowFixture
{
  protected:
    orv::FileDialog* NewDialogWithControls()
    {
        orv::FileDialog* dialog = NewDialog();
        // Adds the flag to the options the dialog already has, so the defaults stay in force. It
        // keeps files accepted in these tests out of the user's recent documents.
        dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
        AddControls(*dialog);
        return dialog;
    }
};

// One run sends every kind of control event, then the test looks at three things: the calls the
// sink got, the state the getters report after Show, and the transcript, which must hold nothing
// between "go" and the close.
TEST_F(ControlEvents, EventsUpdateTheRecordsAndReachTheControlSinksWithoutABatch)
{
    orv::FileDialog* dialog = NewDialogWithControls();
    IFileDialogCustomize* customize = dialog;
    BOOL checkedInside = FALSE;
    HRESULT refused = S_OK;
    // Reads the state from within the callback, because a check after Show could not tell whether
    // the record was written before or after the sink was called.
    sink.actions["OnCheckButtonToggled"] = [&](IUnknown*) {
        dialog->GetCheckButtonState(10, &checkedInside);
    };
    // A change that is refused changes nothing to send.
    sink.actions["OnButtonClicked"] = [&](IUnknown*) {
        refused = dialog->SetControlState(999, CDCS_VISIBLE);
    };
    // The edit text has a doubled backslash in C++, so the wire carries a backslash and a t, which
    // arrives as one tab. The edit event has no entry in the expected calls: it changes the record
    // without a notification.
    Script({"expect go", "send ready\t1", "send check\t10\t1", "send pick\t20\t2", "send pick\t50\t8",
            "send edit\t30\ttyped\\ttext", "send button\t40", "send activating\t60", "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);

    EXPECT_EQ(sink.calls, (std::vector<std::string>{"OnFolderChange()", "OnCheckButtonToggled(10,1)",
                                                    "OnItemSelected(20,2)", "OnItemSelected(50,8)",
                                                    "OnButtonClicked(40)", "OnControlActivating(60)"}));
    // Starts at 1 because the first call is OnFolderChange, which is not a control event.
    // sink.dialogs runs parallel to sink.calls, so the same index names the call in the message.
    for (size_t i = 1; i < sink.dialogs.size(); ++i)
        EXPECT_EQ(sink.dialogs[i], customize) << sink.calls[i] << ": the customize interface is passed";
    EXPECT_TRUE(checkedInside) << "the record is written before the sink is told";
    EXPECT_EQ(refused, E_INVALIDARG);

    BOOL checked = FALSE;
    EXPECT_EQ(dialog->GetCheckButtonState(10, &checked), S_OK);
    EXPECT_TRUE(checked);
    DWORD item = 0;
    EXPECT_EQ(dialog->GetSelectedControlItem(20, &item), S_OK);
    EXPECT_EQ(item, 2u);
    EXPECT_EQ(dialog->GetSelectedControlItem(50, &item), S_OK);
    EXPECT_EQ(item, 8u);
    WCHAR* text = nullptr;
    EXPECT_EQ(dialog->GetEditBoxText(30, &text), S_OK);
    EXPECT_STREQ(text, L"typed\ttext");
    CoTaskMemFree(text);
    EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed({})) << "the picker's own changes are not sent back";
}

TEST_F(ControlEvents, ChangesInsideACallbackGoOutAsOneCompleteBatchAfterThatMessage)
{
    struct Case
    {
        const char* what;
        std::string event;
        const char* callback;
        std::function<void(orv::FileDialog&)> change;
        std::function<void(std::vector<std::string>&)> batch;
        std::vector<std::string> reply = {}; // sent for the event, before the batch
    } cases[] = {
        {"a state set while a check is toggled shows the toggle too", "send check\t10\t1",
         "OnCheckButtonToggled",
         [](orv::FileDialog& d) { EXPECT_EQ(d.SetControlState(40, CDCS_VISIBLE), S_OK); },
         [](std::vector<std::string>& b) {
             b[kCheck] = "ctl\t10\t0\t3\tRead-only\t\t1\t-1\t5\t0";
             b[kButton] = "ctl\t40\t3\t2\tPreview\t\t0\t-1\t-1\t0";
         }},
        {"three changes in one callback", "send pick\t20\t2", "OnItemSelected",
         [](orv::FileDialog& d) {
             EXPECT_EQ(d.SetControlLabel(10, L"Read only"), S_OK);
             EXPECT_EQ(d.SetEditBoxText(30, L"new\ttext"), S_OK);
             EXPECT_EQ(d.SetControlItemText(20, 1, L"UTF-8 (BOM)"), S_OK);
         },
         [](std::vector<std::string>& b) {
             b[kCheck] = "ctl\t10\t0\t3\tRead only\t\t0\t-1\t5\t0";
             b[kCombo] = "ctl\t20\t1\t3\t\t\t0\t2\t-1\t0";
             b[kComboItem1] = "item\t20\t1\t3\tUTF-8 (BOM)";
             b[kEdit] = WireForm({"ctl", "30", "4", "3", "", "new\ttext", "0", "-1", "-1", "0"});
         }},
        {"an item removed when a button is clicked", "send button\t40", "OnButtonClicked",
         [](orv::FileDialog& d) { EXPECT_EQ(d.RemoveControlItem(50, 7), S_OK); },
         [](std::vector<std::string>& b) {
             b[kRadio] = "ctl\t50\t2\t3\t\t\t0\t-1\t-1\t0";
             b.erase(b.begin() + kRadioItem7);
         }},
        {"an item added while a menu is activated", "send activating\t60", "OnControlActivating",
         [](orv::FileDialog& d) { EXPECT_EQ(d.AddControlItem(60, 2, L"two.txt"), S_OK); },
         [](std::vector<std::string>& b) {
             b.insert(b.begin() + kMenuItem1 + 1, "item\t60\t2\t3\ttwo.txt");
         }},
        {"a change in a vetoed OnFileOk follows the refusal",
         kOkExisting,
         "OnFileOk",
         [&](orv::FileDialog& d) {
             EXPECT_EQ(d.SetControlState(30, CDCS_INACTIVE), S_OK);
             sink.results["OnFileOk"] = S_FALSE;
         },
         [](std::vector<std::string>& b) { b[kEdit] = "ctl\t30\t4\t0\t\tstart\t0\t-1\t-1\t0"; },
         {"reply\tok\trefuse\thost"}},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialogWithControls();
        sink.actions.clear();
        sink.results.clear();
        sink.actions[c.callback] = [&](IUnknown*) { c.change(*dialog); };
        // The next message's own live update shows where the batch went out.
        sink.actions["OnSelectionChange"] = [&](IUnknown*) { dialog->SetTitle(L"next message"); };
        Script({"expect go", "send ready\t1", c.event, "send sel", "send cancel"});
        EXPECT_EQ(dialog->Show(nullptr), kCancelled) << c.what;
        std::vector<std::string> expected = c.reply;
        std::vector<std::string> batch = InitialBatch();
        c.batch(batch);
        expected.insert(expected.end(), batch.begin(), batch.end());
        expected.push_back("title\tnext message");
        EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed(expected)) << c.what;
    }
}

// Here the callback's message ends the run, so there is no later message to carry the change out.
// The batch must still come before the close, whether the run ends by acceptance or by the host
// calling Close.
TEST_F(ControlEvents, ChangesInTheLastCallbackAreSentBeforeClose)
{
    struct Case
    {
        const char* what;
        const char* event;
        const char* callback;
        bool closes; // the callback calls Close with `shown`
        HRESULT shown;
    } cases[] = {
        {"accepted OnFileOk", kOkExisting, "OnFileOk", false, S_OK},
        {"Close inside OnFileOk", kOkExisting, "OnFileOk", true, E_ABORT},
        {"Close inside a control callback", "send button\t40", "OnButtonClicked", true, E_ABORT},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialogWithControls();
        sink.actions.clear();
        // The control is changed before Close is called, so the change is already pending when the
        // run is told to end. The script needs no "cancel", since each case ends the run by
        // itself.
        sink.actions[c.callback] = [&](IUnknown*) {
            dialog->SetCheckButtonState(10, TRUE);
            if (c.closes)
                dialog->Close(c.shown);
        };
        Script({"expect go", "send ready\t1", c.event});
        EXPECT_EQ(dialog->Show(nullptr), c.shown) << c.what;
        std::vector<std::string> expected = InitialBatch();
        expected[kCheck] = "ctl\t10\t0\t3\tRead-only\t\t1\t-1\t5\t0";
        EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed(expected)) << c.what;
    }
}

// The window procedure of the test window: a posted WM_APP makes the host change a control and the title.
orv::FileDialog* windowDialog = nullptr;
// A window procedure cannot capture anything, so the dialog comes from the global. While that is
// null, WM_APP gets the default handling like other messages.
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP && windowDialog)
    {
        windowDialog->SetControlLabel(40, L"from a window");
        windowDialog->SetTitle(L"from a window");
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(ControlEvents, ChangeFromAWindowMessageGoesOutOnceItIsDispatched)
{
    // Not held back until the file manager next speaks: the picker would show the old state for as
    // long as the user does nothing.
    HWND window = orvtest::HostWindow(HostWindowProc, L"orvtest-control-events-host");
    ASSERT_NE(window, nullptr);
    orv::FileDialog* dialog = NewDialogWithControls();
    windowDialog = dialog;
    // Posted, not sent: the change is then made when the message is dispatched, after
    // OnFolderChange has returned, and not inside a notification.
    sink.actions["OnFolderChange"] = [&](IUnknown*) { PostMessageW(window, WM_APP, 0, 0); };
    sink.actions["OnSelectionChange"] = [&](IUnknown*) { dialog->SetOkButtonLabel(L"sel handled"); };
    Script({"expect go", "send ready\t1", "next title\tfrom a window", "send sel", "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);

    // The title comes first although the window procedure sets the label before it. A title goes
    // out at once, while control changes are gathered into a batch that follows when the dispatch
    // is over. The batch still precedes "ok", which belongs to the next message.
    std::vector<std::string> expected = {"title\tfrom a window"};
    std::vector<std::string> batch = InitialBatch();
    batch[kButton] = "ctl\t40\t3\t3\tfrom a window\t\t0\t-1\t-1\t0";
    expected.insert(expected.end(), batch.begin(), batch.end());
    expected.push_back("ok\tsel handled");
    EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed(expected));
    windowDialog = nullptr;
    DestroyWindow(window);
    // Comes after DestroyWindow, because a window class cannot be unregistered while a window of
    // it exists.
    UnregisterClassW(L"orvtest-control-events-host", GetModuleHandleW(nullptr));
}

// Adds nothing to its base; the separate class gives the following tests a suite name of their
// own.
class IncomingThroughShow : public ControlEvents
{
};

TEST_F(IncomingThroughShow, OddFieldsLeaveTheExpectedState)
{
    const size_t kMegabyte = size_t(1) << 20;
    const std::wstring longText(kMegabyte, L'a');
    const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"All", L"*.*"}};
    std::vector<UINT> typesSeen; // by the host's OnTypeChange
    struct Case
    {
        const char* what;
        std::vector<std::string> lines; // after "ready"
        std::function<void(orv::FileDialog&)> check;
        std::vector<std::string> calls = {}; // after the first OnFolderChange
        bool ends = false;                   // the lines end the run with S_OK
        std::vector<std::string> replies = {};
    } cases[] = {
        {"folder without a path: the computer folder",
         {"send folder"},
         [](orv::FileDialog& d) { EXPECT_EQ(d.Parts().results.pickerFolder(), L""); },
         {"OnFolderChanging(item)", "OnFolderChange()"}},
        {"folder ::thispc: the computer folder as well",
         {"send folder\t::thispc"},
         [](orv::FileDialog& d) {
             orv::ComPtr<IShellItem> folder;
             ASSERT_EQ(d.GetFolder(&folder), S_OK);
             orv::UniqueTaskMem<wchar_t> name;
             ASSERT_EQ(folder->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, name.put()), S_OK);
             EXPECT_EQ(_wcsicmp(name.get(), L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"), 0) << name.get();
         },
         {"OnFolderChanging(item)", "OnFolderChange()"}},
        {"folder of 1 MB is no path: ignored", SendLong("folder\tC:\\\\", kMegabyte),
         [&](orv::FileDialog& d) { EXPECT_LT(d.Parts().results.pickerFolder().size(), size_t(MAX_PATH)); }},
        {"selection of two empty paths and one of 1 MB: ignored", SendLong("sel\t\t\tC:\\\\", kMegabyte),
         [&](orv::FileDialog& d) { EXPECT_TRUE(d.Parts().results.selectionPaths().empty()); }},
        {"file name of 1 MB", SendLong("filename\t", kMegabyte),
         [&](orv::FileDialog& d) {
             LPWSTR name = nullptr;
             EXPECT_EQ(d.GetFileName(&name), S_OK);
             EXPECT_EQ(name ? std::wstring(name) : L"", longText);
             CoTaskMemFree(name);
         }},
        {"file name without its field",
         {"send filename\tkept", "send filename"},
         [](orv::FileDialog& d) { EXPECT_EQ(d.Parts().settings.fileName(), L""); }},
        {"file name with escapes and bad UTF-8",
         {"raw " + Hex("filename\ta\\tb\\\\c\\q\xff\n")},
         [](orv::FileDialog& d) { EXPECT_EQ(d.Parts().settings.fileName(), L"a\tb\\cq\ufffd"); }},
        {"types outside 1 and the count are ignored: none, negative, beyond the range, 0, 3",
         {"send type", "send type\t-1", "send type\t99999999999", "send type\t0", "send type\t3",
          "send type\t2"},
         [&](orv::FileDialog&) {
             EXPECT_EQ(typesSeen, (std::vector<UINT>{1, 2}));
         },
         {"OnTypeChange()"}},
        {"check without its state, then with an extra field",
         {"send check\t10\t1", "send check\t10", "send check\t10\ttrue", "send check\t10\t1\textra"},
         [](orv::FileDialog& d) { EXPECT_EQ(d.Parts().controls.FindControl(10)->checkState, 1); },
         {"OnCheckButtonToggled(10,1)", "OnCheckButtonToggled(10,0)", "OnCheckButtonToggled(10,0)",
          "OnCheckButtonToggled(10,1)"}},
        // Every 32-bit value is an id, so a field that is not one names nothing.
        {"pick without its item, of an item the control lacks, or with one that is no unsigned 32-bit "
         "decimal",
         {"send pick\t20", "send pick\t20\t12345", "send pick\t20\t-1", "send pick\t20\t4294967296",
          "send pick\t20\t+1", "send pick\t20\t 1", "send pick\t20\t1x", "send pick\t-0\t1"},
         [](orv::FileDialog& d) {
             DWORD item = 99;
             EXPECT_EQ(d.GetSelectedControlItem(20, &item), E_FAIL);
             EXPECT_EQ(item, 99u);
         }},
        {"edit without its text",
         {"send edit\t30"},
         [](orv::FileDialog& d) { EXPECT_EQ(d.Parts().controls.FindControl(30)->text, L""); }},
        {"edit of 1 MB", SendLong("edit\t30\t", kMegabyte),
         [&](orv::FileDialog& d) {
             WCHAR* text = nullptr;
             EXPECT_EQ(d.GetEditBoxText(30, &text), S_OK);
             EXPECT_EQ(text ? std::wstring(text) : L"", longText);
             CoTaskMemFree(text);
         }},
        {"controls that are not there",
         {"send check\t77\t1", "send pick\t77\t1", "send edit\t77\tx"},
         [](orv::FileDialog& d) { EXPECT_EQ(d.Parts().controls.FindControl(77), nullptr); }},
        {"button and activating without ids, signed, out of range, or for ids no control has",
         {"send button", "send button\t999", "send activating\t-2", "send activating\t4242",
          "send button\t4294967296", "send activating\t4294967295"},
         nullptr},
        {"unknown, empty, wrong-case and NUL-tailed verbs are ignored",
         {"send hello\tx", "send", "send Cancel", "send OK\t1", "raw " + Hex(std::string("cancel\0\n", 8))},
         [](orv::FileDialog& d) { EXPECT_TRUE(d.Parts().results.resultPaths().empty()); }},
        {"ok with nothing after the verb is refused",
         {"send ok"},
         [](orv::FileDialog& d) {
             EXPECT_TRUE(d.Parts().results.resultPaths().empty());
             EXPECT_EQ(d.Parts().settings.fileTypeIndex(), 1u);
             IShellItem* item = reinterpret_cast<IShellItem*>(1);
             EXPECT_EQ(d.GetResult(&item), E_UNEXPECTED);
             EXPECT_EQ(item, nullptr);
         },
         {},
         false,
         {"reply\tok\trefuse\tcount"}},
        {"ok with CR LF and one empty path is refused",
         {"raw " + Hex("ok\t2\t\r\n")},
         [](orv::FileDialog& d) {
             EXPECT_TRUE(d.Parts().results.resultPaths().empty());
             EXPECT_EQ(d.Parts().settings.fileName(), L"start.txt");
             EXPECT_EQ(d.Parts().settings.fileTypeIndex(), 1u);
         },
         {},
         false,
         {"reply\tok\trefuse\tform"}},
        {"ok with CR LF and one path",
         {"raw " + Hex("ok\t2\tC:\\\\windows\\\\win.ini\r\n")},
         [](orv::FileDialog& d) {
             EXPECT_EQ(d.Parts().results.resultPaths(), (orv::PathList{L"C:\\windows\\win.ini"}));
             EXPECT_EQ(d.Parts().settings.fileName(), L"win.ini");
             EXPECT_EQ(d.Parts().settings.fileTypeIndex(), 2u);
         },
         {"OnFileOk()"},
         true},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialogWithControls();
        dialog->SetFileTypes(2, types);
        dialog->SetFileName(L"start.txt");
        sink.Clear();
        typesSeen.clear();
        sink.actions["OnTypeChange"] = [&, dialog](IUnknown*) {
            UINT index = 0;
            dialog->GetFileTypeIndex(&index);
            typesSeen.push_back(index);
        };
        std::vector<std::string> lines = {"expect go", "send ready\t1"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        if (!c.ends)
            lines.push_back("send cancel");
        Script(lines);
        EXPECT_EQ(dialog->Show(nullptr), c.ends ? S_OK : kCancelled) << c.what;
        if (c.check)
            c.check(*dialog);
        std::vector<std::string> expectedCalls = {"OnFolderChange()", "OnTypeChange()"};
        expectedCalls.insert(expectedCalls.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(Calls(sink), expectedCalls) << c.what;
        EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed(c.replies)) << c.what;
    }
}

TEST_F(IncomingThroughShow, ReadyReportsThePickerWindowToSinks)
{
    struct Case
    {
        const char* line;
        HRESULT result;
        // The value is compared as an integer: 4660 arrives unchanged, -1 sets all bits, and a
        // number too large for the type ends at the same maximum. Without the field the run still
        // starts, but there is no window to report.
        uintptr_t window;
    } cases[] = {
        {"send ready", E_FAIL, 0},
        {"send ready\t4660", S_OK, 4660},
        {"send ready\t-1", S_OK, ~uintptr_t(0)},
        {"send ready\t99999999999999999999999", S_OK, ~uintptr_t(0)},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialog();
        // Both start with values the cases do not expect, so a callback that never ran, or a
        // failing GetWindow that left its argument alone, would be noticed.
        HRESULT result = E_PENDING;
        HWND window = reinterpret_cast<HWND>(1);
        sink.actions["OnFolderChange"] = [&](IUnknown*) { result = dialog->GetWindow(&window); };
        Script({"expect go", c.line, "send cancel"});
        EXPECT_EQ(dialog->Show(nullptr), kCancelled) << c.line;
        EXPECT_EQ(result, c.result) << c.line;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(window), c.window) << c.line;
        EXPECT_EQ(dialog->GetWindow(&window), E_FAIL) << c.line << ": cleared when the run ends";
    }
}

// The first "sel" makes one sink leave and another join from inside the notification. The joiner
// must not hear of that message, and the leaver must not hear of the second.
TEST_F(IncomingThroughShow, SinksAdvisedOrUnadvisedDuringANotificationTakeEffectWithTheNextMessage)
{
    orv::FileDialog* dialog = NewDialog();
    // Shared by both sinks, so it records the order of calls across them, which two separate lists
    // could not show.
    std::vector<std::string> journal;
    RecordingSink leaver{"leaver", false, &journal};
    RecordingSink joiner{"joiner", false, &journal};
    DWORD leaverCookie = 0, joinerCookie = 0;
    ASSERT_EQ(dialog->Advise(leaver.Events(), &leaverCookie), S_OK);
    LONG refsAfterLeaving = 0;
    leaver.actions["OnSelectionChange"] = [&](IUnknown*) {
        EXPECT_EQ(dialog->Unadvise(leaverCookie), S_OK);
        // Taken inside the callback, where the count is 2: the sink's own reference and the one
        // the running notification holds. Once the call is over it is back to 1.
        refsAfterLeaving = leaver.refs;
        EXPECT_EQ(dialog->Advise(joiner.Events(), &joinerCookie), S_OK);
    };
    Script({"expect go", "send ready\t1", "send sel\tC:\\\\one", "send sel\tC:\\\\two", "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);

    EXPECT_EQ(journal, (std::vector<std::string>{"leaver:OnFolderChange", "leaver:OnSelectionChange",
                                                 "joiner:OnSelectionChange"}));
    EXPECT_EQ(refsAfterLeaving, 2) << "held by the notification until its call is over";
    EXPECT_EQ(leaver.refs, 1);
    // A new selection replaces the earlier one, so only the second path is left.
    EXPECT_EQ(dialog->Parts().results.selectionPaths(), (std::vector<std::wstring>{L"C:\\two"}));
    // The joiner is still advised after Show. It is a local object, so the dialog has to give up
    // its reference before the test returns.
    EXPECT_EQ(dialog->Unadvise(joinerCookie), S_OK);
    EXPECT_EQ(joiner.refs, 1);
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
}

TEST_F(IncomingThroughShow, OverwriteAnswerReachesThePickerAndTheRunGoesOn)
{
    orvtest::TempDir dir;
    std::wstring existing = dir.File(L"existing.txt");
    // Creates an empty file and closes the handle at once; only its existence matters, as the file
    // the question is about.
    CloseHandle(CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    std::string path;
    for (wchar_t c : existing)
        path += char(c);
    // Told not to overwrite, the file manager chooses a new name instead.
    const std::string fresh = path.substr(0, path.rfind('\\')) + "\\fresh.txt";
    struct Case
    {
        FDE_OVERWRITE_RESPONSE answer;
        HRESULT result;
        const char* word;
        // A reference to path or fresh, which both outlive the table.
        const std::string& chosen;
    } cases[] = {
        {FDEOR_DEFAULT, S_OK, "ask", path},
        {FDEOR_ACCEPT, S_OK, "accept", path},
        {FDEOR_REFUSE, S_OK, "refuse", fresh},
        {FDEOR_ACCEPT, E_FAIL, "ask", path}, // a failing sink is not heard
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialog(true);
        dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
        sink.Clear();
        sink.overwriteAnswer = c.answer;
        sink.results["OnOverwrite"] = c.result;
        std::string reply = std::string("reply\toverwrite\t") + c.word;
        // The reply is named between the question and the "ok", so the script has the answer
        // before it chooses. In the refuse case it then chooses the fresh name, and the run still
        // ends with OnFileOk and S_OK.
        Script({"expect go", "send ready\t1", "send " + WireForm({"overwrite", path}), "next " + reply,
                "send " + WireForm({"ok", "1", c.chosen})});
        EXPECT_EQ(dialog->Show(nullptr), S_OK) << c.word;
        std::vector<std::string> calls = {"OnFolderChange()", "OnOverwrite(item)", "OnFileOk()"};
        EXPECT_EQ(Calls(sink), calls) << c.word;
        EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed({reply})) << c.word;
    }
}

} // namespace
