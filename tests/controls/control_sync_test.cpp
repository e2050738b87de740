// The control batch: the whole set in one write, framed by ctlreset and ctldone.
#include "server/file_dialog.h"
#include "support/picker_pipe.h"

#include <gtest/gtest.h>

namespace
{

std::string Batch(orv::FileDialog* dialog)
{
    return dialog->Parts().controls.ControlBatch();
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(ControlSync, ExampleBatch)
{
    auto* dialog = new orv::FileDialog(false);
    dialog->StartVisualGroup(5, L"Options");
    dialog->AddCheckButton(10, L"Open read-only", TRUE);
    dialog->EndVisualGroup();
    dialog->AddComboBox(20);
    dialog->AddControlItem(20, 1, L"UTF-8");
    dialog->AddControlItem(20, 2, L"ANSI");
    dialog->SetSelectedControlItem(20, 2);
    EXPECT_EQ(Batch(dialog), "ctlreset\n"
                             "ctl\t5\t8\t3\tOptions\t\t0\t-1\t-1\t0\n"
                             "ctl\t10\t0\t3\tOpen read-only\t\t1\t-1\t5\t0\n"
                             "ctl\t20\t1\t3\t\t\t0\t2\t-1\t0\n"
                             "item\t20\t1\t3\tUTF-8\n"
                             "item\t20\t2\t3\tANSI\n"
                             "ctldone\n");
    dialog->Release();
}

TEST(ControlSync, FieldForms)
{
    auto* dialog = new orv::FileDialog(false);
    dialog->AddCheckButton(0xFFFFFFFE, L"a\tb\nc", 5);
    dialog->SetControlState(0xFFFFFFFE, CDCONTROLSTATEF(0x80000001));
    dialog->AddRadioButtonList(7);
    dialog->AddControlItem(7, 4000000000u, L"x");
    dialog->SetControlItemState(7, 4000000000u, CDCS_INACTIVE);
    dialog->AddEditBox(8, L"typed");
    dialog->MakeProminent(8);
    EXPECT_EQ(Batch(dialog), "ctlreset\n"
                             "ctl\t4294967294\t0\t-2147483647\ta\\tb\\nc\t\t1\t-1\t-1\t0\n"
                             "ctl\t7\t2\t3\t\t\t0\t4000000000\t-1\t0\n"
                             "item\t7\t4000000000\t0\tx\n"
                             "ctl\t8\t4\t3\t\ttyped\t0\t-1\t-1\t1\n"
                             "ctldone\n");
    dialog->Release();
}

// ASCII texts are narrowed in the batch itself; one unit beyond ASCII sends the whole text through the
// platform's conversion, after escapes already written for it.
TEST(ControlSync, TextFieldsInAndBeyondAscii)
{
    auto* dialog = new orv::FileDialog(false);
    dialog->AddText(1, L"C:\\dir\r\n");
    dialog->AddText(2, L"x\ty\u00e9");
    dialog->AddText(3, L"\U0001F600\\");
    dialog->AddText(4, L"a\x7f~");
    dialog->AddEditBox(5, L"\u00e9t\u00e9");
    dialog->AddComboBox(6);
    dialog->AddControlItem(6, 1, L"caf\u00e9\t");
    dialog->AddControlItem(6, 2, L"");
    EXPECT_EQ(Batch(dialog), "ctlreset\n"
                             "ctl\t1\t5\t3\tC:\\\\dir\\r\\n\t\t0\t-1\t-1\t0\n"
                             "ctl\t2\t5\t3\tx\\ty\xc3\xa9\t\t0\t-1\t-1\t0\n"
                             "ctl\t3\t5\t3\t\xf0\x9f\x98\x80\\\\\t\t0\t-1\t-1\t0\n"
                             "ctl\t4\t5\t3\ta\x7f~\t\t0\t-1\t-1\t0\n"
                             "ctl\t5\t4\t3\t\t\xc3\xa9t\xc3\xa9\t0\t-1\t-1\t0\n"
                             "ctl\t6\t1\t3\t\t\t0\t-1\t-1\t0\n"
                             "item\t6\t1\t3\tcaf\xc3\xa9\\t\n"
                             "item\t6\t2\t3\t\n"
                             "ctldone\n");
    dialog->Release();
}

// Texts are narrowed eight units at a time: escapes and units beyond ASCII at either side of a block's
// edge, and units whose low byte alone would read as ASCII.
TEST(ControlSync, TextsAcrossBlocksOfUnits)
{
    struct Case
    {
        std::wstring text;
        std::string field;
    };
    const Case cases[] = {
        {L"0123456789abcdef", "0123456789abcdef"},
        {L"0123456\\", "0123456\\\\"},
        {L"01234567\\tail\n", "01234567\\\\tail\\n"},
        {L"0123456\r89abcdefgh\t", "0123456\\r89abcdefgh\\t"},
        {L"abcdefgh\u00e9", "abcdefgh\xc3\xa9"},
        {L"abcdefgh\tijklmno\u0100p", "abcdefgh\\tijklmno\xc4\x80p"},
        {L"abcdefg\u0080", "abcdefg\xc2\x80"},
        {L"\u7f41bcdefghi", "\xe7\xbd\x81"
                            "bcdefghi"},
        {L"abcdefghijklmn\u0141p", "abcdefghijklmn\xc5\x81p"},
    };
    for (const Case& c : cases)
    {
        auto* dialog = new orv::FileDialog(false);
        dialog->AddText(1, c.text.c_str());
        EXPECT_EQ(Batch(dialog), "ctlreset\nctl\t1\t5\t3\t" + c.field + "\t\t0\t-1\t-1\t0\nctldone\n")
            << c.field;
        dialog->Release();
    }
}

// Three bytes a unit are more than the room made for an ASCII label; the long text after it still
// needs all of its own.
TEST(ControlSync, LongTextBeyondAsciiBeforeALongAsciiOne)
{
    auto* dialog = new orv::FileDialog(false);
    dialog->AddEditBox(7, std::wstring(1000, L'\\').c_str());
    dialog->SetControlLabel(7, std::wstring(600, L'\u4e2d').c_str());
    EXPECT_EQ(Batch(dialog), "ctlreset\nctl\t7\t4\t3\t" + Repeat("\xe4\xb8\xad", 600) + "\t" +
                                 std::string(2000, '\\') + "\t0\t-1\t-1\t0\nctldone\n");
    dialog->Release();
}

TEST(ControlSync, OneWriteOnlyDuringARunAndTheFlagAlwaysCleared)
{
    auto* dialog = new orv::FileDialog(false);
    orv::ControlSet& controls = dialog->Parts().controls;
    ASSERT_EQ(dialog->AddText(1, L"t"), S_OK);
    orvtest::PickerPipe pipe;
    // Only a change during a run marks the set; this run ends before the set is sent.
    pipe.Attach(*dialog);
    ASSERT_EQ(dialog->SetControlLabel(1, L"u"), S_OK);
    pipe.Detach(*dialog);
    ASSERT_TRUE(controls.controlsDirty());
    controls.SyncControls();
    EXPECT_TRUE(controls.controlsDirty()) << "outside a run nothing is sent and the flag stays";
    EXPECT_TRUE(pipe.Received().empty());

    pipe.Attach(*dialog);
    controls.SyncControls();
    EXPECT_FALSE(controls.controlsDirty());
    EXPECT_EQ(pipe.Received(),
              (std::vector<orv::PickerMessage>{
                  {"ctlreset"}, {"ctl", "1", "5", "3", "u", "", "0", "-1", "-1", "0"}, {"ctldone"}}));

    pipe.CloseClient();
    ASSERT_EQ(dialog->SetControlLabel(1, L"v"), S_OK);
    ASSERT_TRUE(controls.controlsDirty());
    controls.SyncControls();
    EXPECT_FALSE(controls.controlsDirty()) << "cleared although the write failed";
    EXPECT_TRUE(pipe.channel.broken());
    pipe.Detach(*dialog);
    dialog->Release();
}

} // namespace
