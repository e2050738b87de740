// The records behind the custom controls: what each Add creates, the order of its refusals, visual
// groups, selections, prominence, stored values, the edit text in task memory, and which calls mark
// the set for the picker.
#include "control_fixture.h"
#include "support/picker_pipe.h"

#include <gtest/gtest.h>

#include <string>

using orv::ControlKind;
using orvtest::Describe;
using orvtest::IdOf;
using orvtest::TestDialog;

namespace
{

TEST(ControlCreation, EachAddCreatesItsKindWithTheCreationValues)
{
    using C = IFileDialogCustomize*;
    struct Case
    {
        std::function<HRESULT(C)> add;
        std::string record;
    } cases[] = {
        {[](C c) { return c->EnableOpenDropDown(1); },
         "1 OpenDropDown label='' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddMenu(1, L"Menu"); },
         "1 Menu label='Menu' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddPushButton(1, nullptr); },
         "1 PushButton label='' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddComboBox(1); },
         "1 ComboBox label='' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddRadioButtonList(1); },
         "1 RadioButtonList label='' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddCheckButton(1, L"Ro", 5); },
         "1 CheckButton label='Ro' text='' state=3 check=5 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddCheckButton(1, nullptr, FALSE); },
         "1 CheckButton label='' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddEditBox(1, L"typed"); },
         "1 EditBox label='' text='typed' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddEditBox(1, nullptr); },
         "1 EditBox label='' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddSeparator(1); },
         "1 Separator label='' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddText(1, L"Note"); },
         "1 Text label='Note' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->AddText(1, nullptr); },
         "1 Text label='' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
        {[](C c) { return c->StartVisualGroup(1, L"Group"); },
         "1 VisualGroup label='Group' text='' state=3 check=0 selected=-1 group=-1 prominent=0 items=[ ]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.record);
        TestDialog dialog;
        ASSERT_EQ(c.add(dialog.Customize()), S_OK);
        ASSERT_EQ(dialog.Controls().controls().size(), 1u);
        EXPECT_EQ(Describe(dialog.Controls().controls()[0]), c.record);
    }
}

TEST(ControlCreation, DuringAPickerRunAFreshIdIsRefusedAsUnexpected)
{
    for (const orvtest::Adder& adder : orvtest::Adders())
    {
        SCOPED_TRACE(adder.name);
        orvtest::PickerPipe pipe;
        TestDialog dialog;
        ASSERT_EQ(dialog.Customize()->AddPushButton(1, L"p"), S_OK);
        pipe.Attach(*dialog);
        std::string before = Describe(*dialog);

        EXPECT_EQ(adder.add(dialog.Customize(), 2), E_UNEXPECTED);
        // A used id is reported as such even while the picker runs.
        EXPECT_EQ(adder.add(dialog.Customize(), 1), E_INVALIDARG);
        EXPECT_EQ(Describe(*dialog), before);

        pipe.Detach(*dialog);
        EXPECT_EQ(adder.add(dialog.Customize(), 2), S_OK);
    }
}

TEST(VisualGroups, ControlsAddedWhileAGroupIsOpenCarryItsId)
{
    TestDialog dialog;
    IFileDialogCustomize* c = dialog.Customize();
    ASSERT_EQ(c->AddPushButton(1, L"before"), S_OK);
    ASSERT_EQ(c->StartVisualGroup(100, L"Options"), S_OK);
    EXPECT_EQ(orvtest::IdText(dialog.Controls().openGroup()), "100");
    ASSERT_EQ(c->AddCheckButton(2, L"inside", FALSE), S_OK);
    ASSERT_EQ(c->AddComboBox(3), S_OK);
    ASSERT_EQ(c->EndVisualGroup(), S_OK);
    ASSERT_EQ(c->AddText(4, L"after"), S_OK);

    EXPECT_FALSE(dialog.Controls().openGroup());
    for (auto [id, group] : {std::pair{1, "-1"}, {100, "-1"}, {2, "100"}, {3, "100"}, {4, "-1"}})
    {
        SCOPED_TRACE(id);
        ASSERT_NE(dialog.Controls().FindControl(id), nullptr);
        EXPECT_EQ(orvtest::IdText(dialog.Controls().FindControl(id)->group), group);
    }
}

TEST(VisualGroups, OneGroupOpensAtATimeAndOnlyAnOpenGroupEnds)
{
    orvtest::PickerPipe pipe;
    TestDialog dialog;
    IFileDialogCustomize* c = dialog.Customize();
    EXPECT_EQ(c->EndVisualGroup(), E_UNEXPECTED);
    ASSERT_EQ(c->StartVisualGroup(100, L"first"), S_OK);

    // The open group is tested before the id: a used id is refused as unexpected too.
    EXPECT_EQ(c->StartVisualGroup(200, L"second"), E_UNEXPECTED);
    EXPECT_EQ(c->StartVisualGroup(100, L"again"), E_UNEXPECTED);
    EXPECT_EQ(dialog.Controls().controls().size(), 1u);
    EXPECT_EQ(orvtest::IdText(dialog.Controls().openGroup()), "100");

    EXPECT_EQ(c->EndVisualGroup(), S_OK);
    EXPECT_EQ(c->EndVisualGroup(), E_UNEXPECTED);

    // A refused start leaves no group open.
    EXPECT_EQ(c->StartVisualGroup(100, L"used"), E_INVALIDARG);
    EXPECT_FALSE(dialog.Controls().openGroup());
    pipe.Attach(*dialog);
    EXPECT_EQ(c->StartVisualGroup(300, L"running"), E_UNEXPECTED);
    EXPECT_FALSE(dialog.Controls().openGroup());
}

TEST(Selection, AddingTheFirstItemSelectsItWhereTheKindKeepsASelection)
{
    struct Case
    {
        ControlKind kind;
        HRESULT result;
        DWORD selected;
    } cases[] = {
        {ControlKind::ComboBox, E_FAIL, 0xBEEF},
        {ControlKind::RadioButtonList, S_OK, 10},
        {ControlKind::Menu, E_FAIL, 0xBEEF},
        {ControlKind::OpenDropDown, S_OK, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(orvtest::KindName(c.kind));
        TestDialog dialog;
        orvtest::AddEveryKind(dialog.Customize());
        DWORD id = IdOf(c.kind);
        ASSERT_EQ(dialog.Customize()->RemoveAllControlItems(id), S_OK);
        ASSERT_EQ(dialog.Customize()->AddControlItem(id, 10, L"first"), S_OK);
        ASSERT_EQ(dialog.Customize()->AddControlItem(id, 11, L"second"), S_OK);

        DWORD selected = 0xBEEF;
        EXPECT_EQ(dialog.Customize()->GetSelectedControlItem(id, &selected), c.result);
        EXPECT_EQ(selected, c.selected);
    }
}

TEST(Selection, RemovingTheSelectedItemLeavesNothingSelected)
{
    for (ControlKind kind :
         {ControlKind::ComboBox, ControlKind::RadioButtonList, ControlKind::Menu, ControlKind::OpenDropDown})
    {
        SCOPED_TRACE(orvtest::KindName(kind));
        TestDialog dialog;
        IFileDialogCustomize* c = dialog.Customize();
        orvtest::AddEveryKind(c);
        DWORD id = IdOf(kind);
        ASSERT_EQ(c->AddControlItem(id, 3, L"three"), S_OK);
        ASSERT_EQ(c->SetSelectedControlItem(id, 2), S_OK);

        // Another item goes without touching the selection; the rest keep their order.
        ASSERT_EQ(c->RemoveControlItem(id, 1), S_OK);
        DWORD selected = 0;
        EXPECT_EQ(c->GetSelectedControlItem(id, &selected), S_OK);
        EXPECT_EQ(selected, 2u);

        ASSERT_EQ(c->RemoveControlItem(id, 2), S_OK);
        EXPECT_EQ(c->GetSelectedControlItem(id, &selected), E_FAIL);
        ASSERT_EQ(c->AddControlItem(id, 1, L"back"), S_OK);
        const auto& items = dialog.Controls().FindControl(id)->items;
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].id, 3u);
        EXPECT_EQ(items[1].id, 1u);

        ASSERT_EQ(c->SetSelectedControlItem(id, 3), S_OK);
        ASSERT_EQ(c->RemoveAllControlItems(id), S_OK);
        EXPECT_TRUE(dialog.Controls().FindControl(id)->items.empty());
        EXPECT_EQ(c->GetSelectedControlItem(id, &selected), E_FAIL);
    }
}

TEST(Prominence, OnlyTheLastControlMadeProminentIsProminent)
{
    TestDialog dialog;
    orvtest::AddEveryKind(dialog.Customize());
    ASSERT_EQ(dialog.Customize()->MakeProminent(IdOf(ControlKind::PushButton)), S_OK);
    ASSERT_EQ(dialog.Customize()->MakeProminent(IdOf(ControlKind::VisualGroup)), S_OK);

    for (const orv::CustomControl& control : dialog.Controls().controls())
    {
        SCOPED_TRACE(control.id);
        EXPECT_EQ(control.prominent, control.id == IdOf(ControlKind::VisualGroup) ? 1 : 0);
    }
}

TEST(StoredValues, SettersStoreWhatTheHostPassedAndNullTextsAsEmpty)
{
    TestDialog dialog;
    IFileDialogCustomize* c = dialog.Customize();
    orvtest::AddEveryKind(c);
    const DWORD check = IdOf(ControlKind::CheckButton);
    const DWORD combo = IdOf(ControlKind::ComboBox);

    BOOL checked = 0;
    ASSERT_EQ(c->SetCheckButtonState(check, 5), S_OK);
    EXPECT_EQ(c->GetCheckButtonState(check, &checked), S_OK);
    EXPECT_EQ(checked, 5);

    CDCONTROLSTATEF state = CDCS_INACTIVE;
    ASSERT_EQ(c->SetControlState(check, CDCONTROLSTATEF(0x40)), S_OK);
    EXPECT_EQ(c->GetControlState(check, &state), S_OK);
    EXPECT_EQ(DWORD(state), 0x40u);
    ASSERT_EQ(c->SetControlItemState(combo, 2, CDCS_VISIBLE), S_OK);
    EXPECT_EQ(c->GetControlItemState(combo, 2, &state), S_OK);
    EXPECT_EQ(state, CDCS_VISIBLE);
    EXPECT_EQ(c->GetControlItemState(combo, 1, &state), S_OK);
    EXPECT_EQ(state, CDCS_ENABLEDVISIBLE);

    ASSERT_EQ(c->SetControlLabel(check, nullptr), S_OK);
    ASSERT_EQ(c->SetEditBoxText(IdOf(ControlKind::EditBox), nullptr), S_OK);
    ASSERT_EQ(c->SetControlItemText(combo, 1, nullptr), S_OK);
    ASSERT_EQ(c->AddControlItem(combo, 3, nullptr), S_OK);
    const orv::ControlSet& set = dialog.Controls();
    EXPECT_EQ(set.FindControl(check)->label, L"");
    EXPECT_EQ(set.FindControl(IdOf(ControlKind::EditBox))->text, L"");
    EXPECT_EQ(set.FindControl(combo)->items[0].text, L"");
    EXPECT_EQ(set.FindControl(combo)->items[2].text, L"");
}

TEST(StoredValues, EditBoxTextComesAsATerminatedCopyInTaskMemory)
{
    for (const wchar_t* text : {L"typed \x00e9", L""})
    {
        TestDialog dialog;
        ASSERT_EQ(dialog.Customize()->AddEditBox(1, text), S_OK);
        WCHAR* copy = nullptr;
        ASSERT_EQ(dialog.Customize()->GetEditBoxText(1, &copy), S_OK);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, dialog.Controls().FindControl(1)->text.c_str());
        EXPECT_STREQ(copy, text);

        IMalloc* malloc = nullptr;
        ASSERT_EQ(CoGetMalloc(1, &malloc), S_OK);
        EXPECT_EQ(malloc->DidAlloc(copy), 1);
        EXPECT_GE(malloc->GetSize(copy), (wcslen(text) + 1) * sizeof(wchar_t));
        malloc->Release();
        CoTaskMemFree(copy);
    }
}

TEST(ChangeTracking, ChangesMarkTheSetOnlyWhileThePickerRuns)
{
    std::vector<orvtest::SetterCall> calls = orvtest::SetterCalls();
    calls.push_back({"MakeProminent", [](IFileDialogCustomize* c) { return c->MakeProminent(103); }, ""});
    for (bool running : {false, true})
    {
        for (const orvtest::SetterCall& call : calls)
        {
            SCOPED_TRACE(std::string(call.name) + (running ? ", picker running" : ""));
            orvtest::PickerPipe pipe;
            TestDialog dialog;
            orvtest::AddEveryKind(dialog.Customize());
            if (running)
                pipe.Attach(*dialog);
            ASSERT_EQ(call.run(dialog.Customize()), S_OK);
            EXPECT_EQ(dialog.Controls().controlsDirty(), running);
        }
    }
}

TEST(ChangeTracking, ClosingAGroupOrReadingDoesNotMarkTheSet)
{
    orvtest::PickerPipe pipe;
    TestDialog dialog;
    IFileDialogCustomize* c = dialog.Customize();
    orvtest::AddEveryKind(c);
    ASSERT_EQ(c->StartVisualGroup(200, L"open"), S_OK);
    pipe.Attach(*dialog);

    EXPECT_EQ(c->EndVisualGroup(), S_OK);
    WCHAR* text = nullptr;
    EXPECT_EQ(c->GetEditBoxText(IdOf(ControlKind::EditBox), &text), S_OK);
    CoTaskMemFree(text);
    BOOL checked = 0;
    EXPECT_EQ(c->GetCheckButtonState(IdOf(ControlKind::CheckButton), &checked), S_OK);
    DWORD item = 0;
    EXPECT_EQ(c->GetSelectedControlItem(IdOf(ControlKind::RadioButtonList), &item), S_OK);
    CDCONTROLSTATEF state;
    EXPECT_EQ(c->GetControlState(IdOf(ControlKind::Text), &state), S_OK);
    EXPECT_EQ(c->GetControlItemState(IdOf(ControlKind::Menu), 1, &state), S_OK);

    EXPECT_FALSE(dialog.Controls().controlsDirty());
}

TEST(OpenDropDown, OnlyOneCanBeEnabledAndAUsedIdIsReportedFirst)
{
    TestDialog dialog;
    IFileDialogCustomize* c = dialog.Customize();
    ASSERT_EQ(c->EnableOpenDropDown(1), S_OK);
    ASSERT_EQ(c->AddPushButton(2, L"p"), S_OK);

    EXPECT_EQ(c->EnableOpenDropDown(3), E_UNEXPECTED);
    EXPECT_EQ(c->EnableOpenDropDown(1), E_INVALIDARG);
    EXPECT_EQ(c->EnableOpenDropDown(2), E_INVALIDARG);
    EXPECT_EQ(dialog.Controls().controls().size(), 2u);

    // The refused id stays free for the host's next control.
    EXPECT_EQ(c->AddComboBox(3), S_OK);
}

} // namespace
