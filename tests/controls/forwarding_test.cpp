// Calls passed on to a system dialog that runs with every setting replayed: setters go on exactly as
// received and succeed whatever it answers, three getters return its answer, and nothing is passed
// on before the replay, without IFileDialogCustomize, or by the calls that build the set.
#include "control_fixture.h"
#include "support/recording_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orv::ControlKind;
using orvtest::Describe;
using orvtest::IdOf;
using orvtest::RecordingDialog;
using orvtest::TestDialog;

namespace
{

void Attach(TestDialog& dialog, RecordingDialog& system, bool live = true)
{
    dialog->Parts().systemDialog.AttachForTesting(system.AsDialog(), live);
}

TEST(Forwarding, SettersArePassedOnAsReceivedAndSucceedWhateverTheSystemDialogAnswers)
{
    for (bool systemFails : {false, true})
    {
        for (const orvtest::SetterCall& call : orvtest::SetterCalls())
        {
            SCOPED_TRACE(call.passedOn + (systemFails ? ", refused by the system dialog" : ""));
            RecordingDialog system(false);
            TestDialog dialog;
            orvtest::AddEveryKind(dialog.Customize());
            Attach(dialog, system);
            if (systemFails)
                system.results[call.name] = E_FAIL;
            std::string before = Describe(*dialog);

            EXPECT_EQ(call.run(dialog.Customize()), S_OK);
            EXPECT_EQ(system.calls, std::vector<std::string>{call.passedOn});
            EXPECT_NE(Describe(*dialog), before);
            // The queried interface was released again: only the dialog's reference is left.
            EXPECT_EQ(system.refs, 2);
        }
    }
}

TEST(Forwarding, RefusedSettersAreNotPassedOn)
{
    RecordingDialog system(false);
    TestDialog dialog;
    IFileDialogCustomize* c = dialog.Customize();
    orvtest::AddEveryKind(c);
    Attach(dialog, system);

    EXPECT_EQ(c->SetControlLabel(orvtest::kUnknownId, L"x"), E_INVALIDARG);
    EXPECT_EQ(c->SetEditBoxText(IdOf(ControlKind::CheckButton), L"x"), E_INVALIDARG);
    EXPECT_EQ(c->AddControlItem(IdOf(ControlKind::ComboBox), 1, L"again"), E_INVALIDARG);
    EXPECT_EQ(c->RemoveControlItem(IdOf(ControlKind::ComboBox), orvtest::kUnknownItem), E_INVALIDARG);
    EXPECT_TRUE(system.calls.empty());
}

TEST(Forwarding, AddsGroupsAndProminenceAreNeverPassedOn)
{
    RecordingDialog system(false);
    TestDialog dialog;
    IFileDialogCustomize* c = dialog.Customize();
    Attach(dialog, system);

    DWORD id = 1;
    for (const orvtest::Adder& adder : orvtest::Adders())
    {
        SCOPED_TRACE(adder.name);
        EXPECT_EQ(adder.add(c, id++), S_OK);
    }
    EXPECT_EQ(c->EndVisualGroup(), S_OK);
    EXPECT_EQ(c->MakeProminent(3), S_OK);
    EXPECT_EQ(dialog.Controls().controls().size(), orvtest::Adders().size());
    EXPECT_TRUE(system.calls.empty());
}

TEST(Forwarding, LiveGettersReturnTheSystemDialogsAnswerUnchanged)
{
    RecordingDialog system(false);
    TestDialog dialog;
    IFileDialogCustomize* c = dialog.Customize();
    orvtest::AddEveryKind(c);
    Attach(dialog, system);

    WCHAR* text = nullptr;
    EXPECT_EQ(c->GetEditBoxText(IdOf(ControlKind::EditBox), &text), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, L"system text");
    CoTaskMemFree(text);

    BOOL checked = 0;
    EXPECT_EQ(c->GetCheckButtonState(IdOf(ControlKind::CheckButton), &checked), S_OK);
    EXPECT_EQ(checked, 7);

    // Nothing is selected in the record; the system dialog's choice is the answer.
    DWORD item = 0;
    EXPECT_EQ(c->GetSelectedControlItem(IdOf(ControlKind::ComboBox), &item), S_OK);
    EXPECT_EQ(item, 77u);

    // The records are not consulted at all, not even for the id.
    system.results["GetCheckButtonState"] = E_ACCESSDENIED;
    EXPECT_EQ(c->GetCheckButtonState(orvtest::kUnknownId, &checked), E_ACCESSDENIED);

    EXPECT_EQ(system.Names(), (std::vector<std::string>{"GetEditBoxText", "GetCheckButtonState",
                                                        "GetSelectedControlItem", "GetCheckButtonState"}));
    EXPECT_EQ(system.calls[1], "GetCheckButtonState(100," + RecordingDialog::Ptr(&checked) + ")");
    EXPECT_EQ(system.refs, 2);
}

TEST(Forwarding, StateGettersAlwaysAnswerFromTheRecords)
{
    RecordingDialog system(false);
    system.controlState = CDCS_VISIBLE;
    TestDialog dialog;
    IFileDialogCustomize* c = dialog.Customize();
    orvtest::AddEveryKind(c);
    Attach(dialog, system);

    CDCONTROLSTATEF state = CDCS_INACTIVE;
    EXPECT_EQ(c->GetControlState(IdOf(ControlKind::PushButton), &state), S_OK);
    EXPECT_EQ(state, CDCS_ENABLEDVISIBLE);
    EXPECT_EQ(c->GetControlItemState(IdOf(ControlKind::Menu), 1, &state), S_OK);
    EXPECT_EQ(state, CDCS_ENABLEDVISIBLE);
    EXPECT_TRUE(system.calls.empty());
}

TEST(Forwarding, NothingIsPassedOnBeforeTheReplayOrWithoutCustomize)
{
    struct Case
    {
        const char* name;
        bool live;
        bool answersCustomize;
    } cases[] = {{"not live yet", false, true}, {"no IFileDialogCustomize", true, false}};
    for (const Case& setup : cases)
    {
        SCOPED_TRACE(setup.name);
        for (const orvtest::SetterCall& call : orvtest::SetterCalls())
        {
            SCOPED_TRACE(call.passedOn);
            RecordingDialog system(false);
            system.answersCustomize = setup.answersCustomize;
            TestDialog dialog;
            orvtest::AddEveryKind(dialog.Customize());
            Attach(dialog, system, setup.live);
            std::string before = Describe(*dialog);

            EXPECT_EQ(call.run(dialog.Customize()), S_OK);
            EXPECT_NE(Describe(*dialog), before);
            EXPECT_TRUE(system.calls.empty());
        }

        // The getters answer from the records.
        RecordingDialog system(false);
        system.answersCustomize = setup.answersCustomize;
        TestDialog dialog;
        IFileDialogCustomize* c = dialog.Customize();
        orvtest::AddEveryKind(c);
        Attach(dialog, system, setup.live);

        WCHAR* text = nullptr;
        EXPECT_EQ(c->GetEditBoxText(IdOf(ControlKind::EditBox), &text), S_OK);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, L"typed");
        CoTaskMemFree(text);
        BOOL checked = 0;
        EXPECT_EQ(c->GetCheckButtonState(IdOf(ControlKind::CheckButton), &checked), S_OK);
        EXPECT_EQ(checked, TRUE);
        DWORD item = 0;
        EXPECT_EQ(c->GetSelectedControlItem(IdOf(ControlKind::ComboBox), &item), E_FAIL);
        EXPECT_EQ(c->GetSelectedControlItem(IdOf(ControlKind::RadioButtonList), &item), S_OK);
        EXPECT_EQ(item, 1u);
        EXPECT_TRUE(system.calls.empty());
    }
}

} // namespace
