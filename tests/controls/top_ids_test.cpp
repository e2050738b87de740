// Hosts that number controls, items and visual groups from the top of the 32-bit range, as a widely
// used toolkit does: every id must survive the getters, the batch the file manager gets, the file
// manager's answers, the replay onto the system dialog and the calls passed on to it.
#include "support/fake_comdlg.h"
#include "fallback/system_dialog_link.h"
#include "support/show_fixture.h"

using fallbacktest::fakeComdlg;
using orvtest::AfterGo;
using orvtest::kCancelled;
using orvtest::ThenClosed;
using Lines = std::vector<std::string>;

namespace
{

// What GetSelectedControlItem answers for one control.
struct Selection
{
    DWORD control;
    HRESULT result;
    // Compared only when result is S_OK. For a failing getter the test checks that the output
    // stays as it was, so the 0 a row leaves here, as in {0xFFFFFFFE, E_FAIL}, is not looked at.
    DWORD item = 0;
};

// One row drives both tests, each calling build on a dialog of its own. Rows are filled by
// position, so a field added or moved here shifts the values of every row below.
struct Host
{
    const char* what;
    // Adds the controls; each call's result is checked inside.
    std::function<void(IFileDialogCustomize*)> build;
    std::vector<Selection> selected;
    // The batch between ctlreset and ctldone.
    Lines batch;
    // The file manager's answers, the host's notifications they raise, and the selections after them.
    Lines answers;
    Lines notified;
    std::vector<Selection> selectedAfter;
    // The replayed controls as the system dialog receives them.
    Lines replayed;
    // A selection made while the system dialog runs, and the call it receives for it.
    DWORD passOnControl;
    DWORD passOnItem;
    std::string passedOn;
};

const std::vector<Host>& Hosts()
{
    using C = IFileDialogCustomize*;
    static const std::vector<Host> hosts = {
        {"the toolkit's dialog: items and a group numbered downward from 0xFFFFFFFF",
         [](C c) {
             EXPECT_EQ(c->AddCheckButton(1, L"One", FALSE), S_OK);
             EXPECT_EQ(c->AddComboBox(2), S_OK);
             EXPECT_EQ(c->AddControlItem(2, 0xFFFFFFFF, L"First"), S_OK);
             EXPECT_EQ(c->AddControlItem(2, 0xFFFFFFFE, L"Second"), S_OK);
             EXPECT_EQ(c->SetSelectedControlItem(2, 0xFFFFFFFF), S_OK);
             EXPECT_EQ(c->StartVisualGroup(0xFFFFFFFD, L"Note"), S_OK);
             EXPECT_EQ(c->AddEditBox(3, L""), S_OK);
             EXPECT_EQ(c->EndVisualGroup(), S_OK);
             EXPECT_EQ(c->EndVisualGroup(), E_UNEXPECTED);
             EXPECT_EQ(c->AddCheckButton(4, L"Four", FALSE), S_OK);
             EXPECT_EQ(c->StartVisualGroup(5, L"Next"), S_OK);
             EXPECT_EQ(c->EndVisualGroup(), S_OK);
         },
         {{2, S_OK, 0xFFFFFFFF}},
         {
             "ctl\t1\t0\t3\tOne\t\t0\t-1\t-1\t0",
             "ctl\t2\t1\t3\t\t\t0\t4294967295\t-1\t0",
             "item\t2\t4294967295\t3\tFirst",
             "item\t2\t4294967294\t3\tSecond",
             "ctl\t4294967293\t8\t3\tNote\t\t0\t-1\t-1\t0",
             "ctl\t3\t4\t3\t\t\t0\t-1\t4294967293\t0",
             "ctl\t4\t0\t3\tFour\t\t0\t-1\t-1\t0",
             "ctl\t5\t8\t3\tNext\t\t0\t-1\t-1\t0",
         },
         {"send pick\t2\t4294967294", "send edit\t3\tnote", "send check\t4\t1"},
         {"OnItemSelected(2,4294967294)", "OnCheckButtonToggled(4,1)"},
         {{2, S_OK, 0xFFFFFFFE}},
         {
             "AddCheckButton(1,\"One\",0)",
             "AddComboBox(2)",
             "AddControlItem(2,4294967295,\"First\")",
             "AddControlItem(2,4294967294,\"Second\")",
             "SetSelectedControlItem(2,4294967295)",
             "StartVisualGroup(4294967293,\"Note\")",
             "AddEditBox(3,\"\")",
             "EndVisualGroup()",
             "AddCheckButton(4,\"Four\",0)",
             "StartVisualGroup(5,\"Next\")",
             "EndVisualGroup()",
         },
         2,
         0xFFFFFFFE,
         "SetSelectedControlItem(2,4294967294)"},
        {"controls, items and a group left open, all at the top of the range",
         [](C c) {
             EXPECT_EQ(c->StartVisualGroup(0x80000000, L"Top"), S_OK);
             EXPECT_EQ(c->AddRadioButtonList(0xFFFFFFFF), S_OK);
             EXPECT_EQ(c->AddControlItem(0xFFFFFFFF, 0x80000000, L"a"), S_OK);
             EXPECT_EQ(c->AddControlItem(0xFFFFFFFF, 0xFFFFFFFF, L"b"), S_OK);
             // A group is open: a second one is refused.
             EXPECT_EQ(c->StartVisualGroup(6, L"second"), E_UNEXPECTED);
             EXPECT_EQ(c->AddComboBox(0xFFFFFFFE), S_OK);
             EXPECT_EQ(c->AddControlItem(0xFFFFFFFE, 0, L"zero"), S_OK);
             EXPECT_EQ(c->AddControlItem(0xFFFFFFFE, 0xFFFFFFFF, L"top"), S_OK);
             EXPECT_EQ(c->RemoveControlItem(0xFFFFFFFE, 0xFFFFFFFF), S_OK);
         },
         {{0xFFFFFFFF, S_OK, 0x80000000}, {0xFFFFFFFE, E_FAIL}},
         {
             "ctl\t2147483648\t8\t3\tTop\t\t0\t-1\t-1\t0",
             "ctl\t4294967295\t2\t3\t\t\t0\t2147483648\t2147483648\t0",
             "item\t4294967295\t2147483648\t3\ta",
             "item\t4294967295\t4294967295\t3\tb",
             "ctl\t4294967294\t1\t3\t\t\t0\t-1\t2147483648\t0",
             "item\t4294967294\t0\t3\tzero",
         },
         {"send pick\t4294967295\t4294967295", "send pick\t4294967294\t0"},
         {"OnItemSelected(4294967295,4294967295)", "OnItemSelected(4294967294,0)"},
         {{0xFFFFFFFF, S_OK, 0xFFFFFFFF}, {0xFFFFFFFE, S_OK, 0}},
         {
             "StartVisualGroup(2147483648,\"Top\")",
             "AddRadioButtonList(4294967295)",
             "AddControlItem(4294967295,2147483648,\"a\")",
             "AddControlItem(4294967295,4294967295,\"b\")",
             "SetSelectedControlItem(4294967295,2147483648)",
             "AddComboBox(4294967294)",
             "AddControlItem(4294967294,0,\"zero\")",
             "EndVisualGroup()",
         },
         0xFFFFFFFF,
         0xFFFFFFFF,
         "SetSelectedControlItem(4294967295,4294967295)"},
    };
    return hosts;
}

void ExpectSelections(orv::FileDialog& dialog, const std::vector<Selection>& selections)
{
    for (const Selection& s : selections)
    {
        // A value no row uses as an item id, so a failing getter that writes to its output is
        // caught: on failure 0xBAD must still be there.
        DWORD item = 0xBAD;
        EXPECT_EQ(dialog.GetSelectedControlItem(s.control, &item), s.result) << s.control;
        EXPECT_EQ(item, s.result == S_OK ? s.item : 0xBAD) << s.control;
    }
}

// The batch of a transcript without its frame.
Lines BatchIn(const Lines& transcript)
{
    auto reset = std::find(transcript.begin(), transcript.end(), "ctlreset");
    // Searched from the reset on, so an earlier ctldone cannot give a reversed range. When either
    // mark is missing the result is empty, which fails against the rows, since every batch has
    // lines.
    auto done = std::find(reset, transcript.end(), "ctldone");
    return reset == transcript.end() || done == transcript.end() ? Lines{} : Lines(reset + 1, done);
}

class TopIds : public orvtest::ShowFixture
{
};

TEST_F(TopIds, ThroughThePickerTheFileManagerSeesAndAnswersEveryIdAsTheHostGaveIt)
{
    for (const Host& host : Hosts())
    {
        SCOPED_TRACE(host.what);
        orv::FileDialog* dialog = NewDialog();
        dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
        host.build(dialog);
        ExpectSelections(*dialog, host.selected);
        sink.Clear();

        Lines lines = {"expect go", "send ready\t1"};
        lines.insert(lines.end(), host.answers.begin(), host.answers.end());
        lines.push_back("send cancel");
        Script(lines);
        EXPECT_EQ(dialog->Show(nullptr), kCancelled);

        Lines transcript = TranscriptWhenDone();
        EXPECT_EQ(BatchIn(transcript), host.batch);
        EXPECT_EQ(AfterGo(transcript), ThenClosed({})) << "the file manager's answers cause no batch";
        // Every run is expected to report the folder once before the control events, so this entry
        // is put in front here and not in each row.
        Lines notified = {"OnFolderChange()"};
        notified.insert(notified.end(), host.notified.begin(), host.notified.end());
        EXPECT_EQ(sink.calls, notified);
        ExpectSelections(*dialog, host.selectedAfter);
    }
}

TEST(TopIdsFallback, TheSystemDialogGetsEveryIdAsTheHostGaveIt)
{
    for (const Host& host : Hosts())
    {
        SCOPED_TRACE(host.what);
        orvtest::RecordingDialog system(false);
        fallbacktest::ProbeDialog probe(system);
        fakeComdlg = {};
        // Set after the reset above, which would otherwise wipe it and which also clears what the
        // previous row left in this global.
        fakeComdlg.made = &probe;
        auto* dialog = new orv::FileDialog(false);
        host.build(dialog);

        auto parts = dialog->Parts();
        EXPECT_EQ(parts.systemDialog.ShowSystemDialogThrough(nullptr, parts.settings, parts.controls,
                                                             parts.sinks, fallbacktest::FakeGetClassObject),
                  S_OK);
        // The options, 0x1808 by default, are replayed before the controls. The host set nothing
        // else, so no other setting appears between them.
        Lines replayed = {"SetOptions(1808)"};
        replayed.insert(replayed.end(), host.replayed.begin(), host.replayed.end());
        replayed.push_back("Show(null)");
        EXPECT_EQ(system.calls, replayed);

        system.Clear();
        // In the first row the item passed on is 0xFFFFFFFE, so reading back 0xFFFFFFFF shows that
        // the answer comes from the system dialog and not from the dialog's own record.
        system.selectedItem = 0xFFFFFFFF;
        DWORD item = 0;
        EXPECT_EQ(dialog->SetSelectedControlItem(host.passOnControl, host.passOnItem), S_OK);
        EXPECT_EQ(dialog->GetSelectedControlItem(host.passOnControl, &item), S_OK);
        EXPECT_EQ(item, 0xFFFFFFFFu) << "the system dialog's answer, unchanged";
        ASSERT_EQ(system.calls.size(), 2u);
        EXPECT_EQ(system.calls[0], host.passedOn);
        // The dialog still passes calls on after the Show, so it is released here, while the
        // doubles declared above it are alive.
        dialog->Release();
    }
}

} // namespace
