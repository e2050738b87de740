// Every refusal of IFileDialogCustomize, by method and control kind: the HRESULT, the order of the
// tests behind it (control, kind, item, output pointer), and that the refused call changed nothing,
// inside a picker run or outside one.
#include "control_fixture.h"
#include "support/picker_pipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orv::ControlKind;
using orvtest::IdOf;
using orvtest::kUnknownId;
using orvtest::kUnknownItem;

namespace
{

using Call = std::function<HRESULT(IFileDialogCustomize*)>;

struct Refusal
{
    std::string call;
    HRESULT expected;
    Call run;
};

const DWORD kSentinel = 0xA5A5A5A5;

// Refused getters clear their output, except GetSelectedControlItem, which leaves it as it was.
HRESULT GetState(IFileDialogCustomize* c, DWORD id)
{
    CDCONTROLSTATEF state = CDCONTROLSTATEF(kSentinel);
    HRESULT hr = c->GetControlState(id, &state);
    EXPECT_EQ(DWORD(state), 0u);
    return hr;
}

HRESULT GetItemState(IFileDialogCustomize* c, DWORD id, DWORD item)
{
    CDCONTROLSTATEF state = CDCONTROLSTATEF(kSentinel);
    HRESULT hr = c->GetControlItemState(id, item, &state);
    EXPECT_EQ(DWORD(state), 0u);
    return hr;
}

HRESULT GetText(IFileDialogCustomize* c, DWORD id)
{
    WCHAR* text = reinterpret_cast<WCHAR*>(uintptr_t(kSentinel));
    HRESULT hr = c->GetEditBoxText(id, &text);
    EXPECT_EQ(text, nullptr);
    return hr;
}

HRESULT GetCheck(IFileDialogCustomize* c, DWORD id)
{
    BOOL checked = BOOL(kSentinel);
    HRESULT hr = c->GetCheckButtonState(id, &checked);
    EXPECT_EQ(checked, FALSE);
    return hr;
}

HRESULT GetSelected(IFileDialogCustomize* c, DWORD id)
{
    DWORD item = kSentinel;
    HRESULT hr = c->GetSelectedControlItem(id, &item);
    EXPECT_EQ(item, kSentinel);
    return hr;
}

bool KindHoldsItems(ControlKind kind)
{
    return kind == ControlKind::ComboBox || kind == ControlKind::RadioButtonList ||
           kind == ControlKind::Menu || kind == ControlKind::OpenDropDown;
}

std::vector<Refusal> Refusals()
{
    std::vector<Refusal> rows;
    auto row = [&rows](std::string call, HRESULT expected, Call run) {
        rows.push_back({std::move(call), expected, std::move(run)});
    };

    // A used id refuses every Add, whatever kind holds it; it is tested before a running picker.
    for (ControlKind kind : orvtest::kAllKinds)
    {
        for (const orvtest::Adder& adder : orvtest::Adders())
        {
            DWORD id = IdOf(kind);
            row(std::string(adder.name) + " with the id of the " + orvtest::KindName(kind), E_INVALIDARG,
                [&adder, id](IFileDialogCustomize* c) { return adder.add(c, id); });
        }
    }

    // No control has the id: the control is tested before everything else.
    const DWORD u = kUnknownId;
    row("SetControlLabel unknown", E_INVALIDARG, [u](auto c) { return c->SetControlLabel(u, L"x"); });
    row("GetControlState unknown", E_INVALIDARG, [u](auto c) { return GetState(c, u); });
    row("SetControlState unknown", E_INVALIDARG, [u](auto c) { return c->SetControlState(u, CDCS_VISIBLE); });
    row("GetEditBoxText unknown", E_INVALIDARG, [u](auto c) { return GetText(c, u); });
    row("GetEditBoxText unknown, null out", E_INVALIDARG,
        [u](auto c) { return c->GetEditBoxText(u, nullptr); });
    row("SetEditBoxText unknown", E_INVALIDARG, [u](auto c) { return c->SetEditBoxText(u, L"x"); });
    row("GetCheckButtonState unknown", E_INVALIDARG, [u](auto c) { return GetCheck(c, u); });
    row("SetCheckButtonState unknown", E_INVALIDARG, [u](auto c) { return c->SetCheckButtonState(u, TRUE); });
    row("AddControlItem unknown", E_INVALIDARG, [u](auto c) { return c->AddControlItem(u, 9, L"x"); });
    row("RemoveControlItem unknown", E_INVALIDARG, [u](auto c) { return c->RemoveControlItem(u, 1); });
    row("RemoveAllControlItems unknown", E_INVALIDARG, [u](auto c) { return c->RemoveAllControlItems(u); });
    row("GetControlItemState unknown", E_INVALIDARG, [u](auto c) { return GetItemState(c, u, 1); });
    row("SetControlItemState unknown", E_INVALIDARG,
        [u](auto c) { return c->SetControlItemState(u, 1, CDCS_VISIBLE); });
    row("GetSelectedControlItem unknown", E_INVALIDARG, [u](auto c) { return GetSelected(c, u); });
    row("SetSelectedControlItem unknown", E_INVALIDARG,
        [u](auto c) { return c->SetSelectedControlItem(u, 1); });
    row("MakeProminent unknown", E_INVALIDARG, [u](auto c) { return c->MakeProminent(u); });
    row("SetControlItemText unknown", E_INVALIDARG,
        [u](auto c) { return c->SetControlItemText(u, 1, L"x"); });

    for (ControlKind kind : orvtest::kAllKinds)
    {
        const DWORD id = IdOf(kind);
        const std::string on = std::string(" on the ") + orvtest::KindName(kind);
        if (kind != ControlKind::EditBox)
        {
            row("GetEditBoxText" + on, E_INVALIDARG, [id](auto c) { return GetText(c, id); });
            // The kind is tested before the output pointer.
            row("GetEditBoxText null out" + on, E_INVALIDARG,
                [id](auto c) { return c->GetEditBoxText(id, nullptr); });
            row("SetEditBoxText" + on, E_INVALIDARG, [id](auto c) { return c->SetEditBoxText(id, L"x"); });
        }
        if (kind != ControlKind::CheckButton)
        {
            row("GetCheckButtonState" + on, E_INVALIDARG, [id](auto c) { return GetCheck(c, id); });
            row("SetCheckButtonState" + on, E_INVALIDARG,
                [id](auto c) { return c->SetCheckButtonState(id, TRUE); });
        }
        if (KindHoldsItems(kind))
        {
            row("AddControlItem with a held item id" + on, E_INVALIDARG,
                [id](auto c) { return c->AddControlItem(id, 1, L"again"); });
            row("GetControlItemState null out" + on, E_INVALIDARG,
                [id](auto c) { return c->GetControlItemState(id, 1, nullptr); });
        }
        else
        {
            row("AddControlItem" + on, E_INVALIDARG, [id](auto c) { return c->AddControlItem(id, 9, L"x"); });
        }
        const DWORD n = kUnknownItem;
        row("RemoveControlItem unknown item" + on, E_INVALIDARG,
            [id, n](auto c) { return c->RemoveControlItem(id, n); });
        row("GetControlItemState unknown item" + on, E_INVALIDARG,
            [id, n](auto c) { return GetItemState(c, id, n); });
        row("SetControlItemState unknown item" + on, E_INVALIDARG,
            [id, n](auto c) { return c->SetControlItemState(id, n, CDCS_VISIBLE); });
        row("SetSelectedControlItem unknown item" + on, E_INVALIDARG,
            [id, n](auto c) { return c->SetSelectedControlItem(id, n); });
        row("SetControlItemText unknown item" + on, E_INVALIDARG,
            [id, n](auto c) { return c->SetControlItemText(id, n, L"x"); });
        row("GetControlState null out" + on, E_INVALIDARG,
            [id](auto c) { return c->GetControlState(id, nullptr); });
        row("GetSelectedControlItem null out" + on, E_INVALIDARG,
            [id](auto c) { return c->GetSelectedControlItem(id, nullptr); });
        if (kind != ControlKind::RadioButtonList && kind != ControlKind::OpenDropDown)
            row("GetSelectedControlItem with nothing selected" + on, E_FAIL,
                [id](auto c) { return GetSelected(c, id); });
    }

    const DWORD edit = IdOf(ControlKind::EditBox);
    const DWORD check = IdOf(ControlKind::CheckButton);
    row("GetEditBoxText null out on the EditBox", E_POINTER,
        [edit](auto c) { return c->GetEditBoxText(edit, nullptr); });
    row("GetCheckButtonState null out on the CheckButton", E_INVALIDARG,
        [check](auto c) { return c->GetCheckButtonState(check, nullptr); });
    row("EndVisualGroup with no group open", E_UNEXPECTED, [](auto c) { return c->EndVisualGroup(); });
    row("EnableOpenDropDown a second time", E_UNEXPECTED, [](auto c) { return c->EnableOpenDropDown(500); });
    return rows;
}

TEST(CustomizeRefusals, EachRefusalReturnsItsResultAndChangesNothing)
{
    for (bool running : {false, true})
    {
        for (const Refusal& refusal : Refusals())
        {
            SCOPED_TRACE(refusal.call + (running ? ", picker running" : ""));
            orvtest::PickerPipe pipe;
            orvtest::TestDialog dialog;
            orvtest::AddEveryKind(dialog.Customize());
            if (running)
                pipe.Attach(*dialog);
            std::string before = orvtest::Describe(*dialog);

            EXPECT_EQ(refusal.run(dialog.Customize()), refusal.expected);
            EXPECT_EQ(orvtest::Describe(*dialog), before);
        }
    }
}

} // namespace
