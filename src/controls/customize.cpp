// IFileDialogCustomize: the host's custom controls, answered from `controls`. Every method validates
// before it writes; a setter then marks the set for the picker and passes the call on, as received,
// to a live system dialog, whose answer does not undo the change made here.
#include "base/com_boundary.h"
#include "controls/control_set.h"
#include "dialog/forwarding.h"
#include "shell/shell_items.h"

#include <utility>

namespace orv
{

// Last step of a setter, called once the record holds the new value. `passOn` runs only when a
// system dialog is live, and what it returns is dropped, so a setter can return this result
// directly: S_OK once its own checks have passed.
template <class Call> HRESULT ControlSet::Changed(Call&& passOn) noexcept
{
    MarkControlsChanged();
    // The ComPtr keeps its own reference until `passOn` returns, so the system object cannot go
    // away in the middle of the call.
    if (ComPtr<IFileDialogCustomize> system = LiveSystemCustomize())
        passOn(system.Get());
    return S_OK;
}

HRESULT ControlSet::EnableOpenDropDown(DWORD dwIDCtl) noexcept
{
    // This control takes no text from the host, hence the null label; the combo box, radio button
    // list and separator do the same.
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::OpenDropDown, nullptr); });
}

HRESULT ControlSet::AddMenu(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::Menu, pszLabel); });
}

HRESULT ControlSet::AddPushButton(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::PushButton, pszLabel); });
}

HRESULT ControlSet::AddComboBox(DWORD dwIDCtl) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::ComboBox, nullptr); });
}

HRESULT ControlSet::AddRadioButtonList(DWORD dwIDCtl) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::RadioButtonList, nullptr); });
}

HRESULT ControlSet::AddCheckButton(DWORD dwIDCtl, LPCWSTR pszLabel, BOOL bChecked) noexcept
{
    return ComBoundary([&] {
        HRESULT hr = AddControl(dwIDCtl, ControlKind::CheckButton, pszLabel);
        // Only after S_OK is the last record the one just added. After a refusal `back()` would
        // reach an older control, or nothing valid in an empty set.
        if (hr == S_OK)
            controls_.back().checkState = bChecked;
        return hr;
    });
}

HRESULT ControlSet::AddEditBox(DWORD dwIDCtl, LPCWSTR pszText) noexcept
{
    return ComBoundary([&] {
        // Copied first, so that running out of memory adds no control.
        std::wstring text = TextOf(pszText);
        // The label stays null because the host's string is the box's content: it goes into
        // `text`, the field GetEditBoxText and SetEditBoxText work on.
        HRESULT hr = AddControl(dwIDCtl, ControlKind::EditBox, nullptr);
        if (hr == S_OK)
            controls_.back().text = std::move(text);
        return hr;
    });
}

HRESULT ControlSet::AddSeparator(DWORD dwIDCtl) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::Separator, nullptr); });
}

HRESULT ControlSet::AddText(DWORD dwIDCtl, LPCWSTR pszText) noexcept
{
    // Unlike an edit box, a static text hands its string over as the label, not as `text`.
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::Text, pszText); });
}

HRESULT ControlSet::SetControlLabel(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] {
        CustomControl* control = Find(dwIDCtl);
        if (!control)
            return E_INVALIDARG;
        control->label = TextOf(pszLabel);
        return Changed([&](IFileDialogCustomize* system) { system->SetControlLabel(dwIDCtl, pszLabel); });
    });
}

HRESULT ControlSet::GetControlState(DWORD dwIDCtl, CDCONTROLSTATEF* pdwState) noexcept
{
    // Written before the lookup, so an unknown id yields CDCS_INACTIVE along with E_INVALIDARG
    // rather than leaving the host's variable unset.
    if (pdwState)
        *pdwState = CDCS_INACTIVE;
    CustomControl* control = Find(dwIDCtl);
    if (!control || !pdwState)
        return E_INVALIDARG;
    *pdwState = CDCONTROLSTATEF(control->state);
    return S_OK;
}

HRESULT ControlSet::SetControlState(DWORD dwIDCtl, CDCONTROLSTATEF dwState) noexcept
{
    CustomControl* control = Find(dwIDCtl);
    if (!control)
        return E_INVALIDARG;
    // Kept as given, without a range check; GetControlState hands the same value back.
    control->state = DWORD(dwState);
    return Changed([&](IFileDialogCustomize* system) { system->SetControlState(dwIDCtl, dwState); });
}

HRESULT ControlSet::GetEditBoxText(DWORD dwIDCtl, WCHAR** ppszText) noexcept
{
    // A running system dialog holds what the user typed; the record only holds what the host set.
    if (ComPtr<IFileDialogCustomize> system = LiveSystemCustomize())
        return system->GetEditBoxText(dwIDCtl, ppszText);
    // Reached only without a live system dialog. The output is cleared before the checks, so a
    // refused call leaves null and not a stale pointer the host might free.
    if (ppszText)
        *ppszText = nullptr;
    CustomControl* control = Find(dwIDCtl);
    if (!control || control->kind != ControlKind::EditBox)
        return E_INVALIDARG;
    return CopyToTaskMemory(control->text, ppszText);
}

HRESULT ControlSet::SetEditBoxText(DWORD dwIDCtl, LPCWSTR pszText) noexcept
{
    return ComBoundary([&] {
        CustomControl* control = Find(dwIDCtl);
        if (!control || control->kind != ControlKind::EditBox)
            return E_INVALIDARG;
        control->text = TextOf(pszText);
        return Changed([&](IFileDialogCustomize* system) { system->SetEditBoxText(dwIDCtl, pszText); });
    });
}

HRESULT ControlSet::GetCheckButtonState(DWORD dwIDCtl, BOOL* pbChecked) noexcept
{
    // Asked first because the user may have toggled the box there; the id and the pointer are then
    // the system dialog's to check.
    if (ComPtr<IFileDialogCustomize> system = LiveSystemCustomize())
        return system->GetCheckButtonState(dwIDCtl, pbChecked);
    if (pbChecked)
        *pbChecked = FALSE;
    CustomControl* control = Find(dwIDCtl);
    if (!control || control->kind != ControlKind::CheckButton || !pbChecked)
        return E_INVALIDARG;
    *pbChecked = control->checkState;
    return S_OK;
}

HRESULT ControlSet::SetCheckButtonState(DWORD dwIDCtl, BOOL bChecked) noexcept
{
    CustomControl* control = Find(dwIDCtl);
    if (!control || control->kind != ControlKind::CheckButton)
        return E_INVALIDARG;
    control->checkState = bChecked;
    return Changed([&](IFileDialogCustomize* system) { system->SetCheckButtonState(dwIDCtl, bChecked); });
}

HRESULT ControlSet::AddControlItem(DWORD dwIDCtl, DWORD dwIDItem, LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] {
        CustomControl* control = Find(dwIDCtl);
        if (!control || !HoldsItems(control->kind) || FindItem(*control, dwIDItem))
            return E_INVALIDARG;
        control->items.push_back({dwIDItem, TextOf(pszLabel), kEnabledVisible});
        if (KeepsSelection(control->kind) && !control->selectedItem)
            control->selectedItem = dwIDItem;
        return Changed(
            [&](IFileDialogCustomize* system) { system->AddControlItem(dwIDCtl, dwIDItem, pszLabel); });
    });
}

HRESULT ControlSet::RemoveControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept
{
    CustomControl* control = Find(dwIDCtl);
    if (!control)
        return E_INVALIDARG;
    ControlItem* item = FindItem(*control, dwIDItem);
    if (!item)
        return E_INVALIDARG;
    control->items.erase(control->items.begin() + (item - control->items.data()));
    if (control->selectedItem == dwIDItem)
        control->selectedItem.reset();
    return Changed([&](IFileDialogCustomize* system) { system->RemoveControlItem(dwIDCtl, dwIDItem); });
}

HRESULT ControlSet::RemoveAllControlItems(DWORD dwIDCtl) noexcept
{
    CustomControl* control = Find(dwIDCtl);
    if (!control)
        return E_INVALIDARG;
    // The control's kind is not checked, and a list that is already empty still succeeds and
    // counts as a change.
    control->items.clear();
    control->selectedItem.reset();
    return Changed([&](IFileDialogCustomize* system) { system->RemoveAllControlItems(dwIDCtl); });
}

HRESULT ControlSet::GetControlItemState(DWORD dwIDCtl, DWORD dwIDItem, CDCONTROLSTATEF* pdwState) noexcept
{
    if (pdwState)
        *pdwState = CDCS_INACTIVE;
    CustomControl* control = Find(dwIDCtl);
    ControlItem* item = control ? FindItem(*control, dwIDItem) : nullptr;
    if (!item || !pdwState)
        return E_INVALIDARG;
    *pdwState = CDCONTROLSTATEF(item->state);
    return S_OK;
}

HRESULT ControlSet::SetControlItemState(DWORD dwIDCtl, DWORD dwIDItem, CDCONTROLSTATEF dwState) noexcept
{
    CustomControl* control = Find(dwIDCtl);
    ControlItem* item = control ? FindItem(*control, dwIDItem) : nullptr;
    if (!item)
        return E_INVALIDARG;
    item->state = DWORD(dwState);
    return Changed(
        [&](IFileDialogCustomize* system) { system->SetControlItemState(dwIDCtl, dwIDItem, dwState); });
}

HRESULT ControlSet::GetSelectedControlItem(DWORD dwIDCtl, DWORD* pdwIDItem) noexcept
{
    if (ComPtr<IFileDialogCustomize> system = LiveSystemCustomize())
        return system->GetSelectedControlItem(dwIDCtl, pdwIDItem);
    // The output is written only on success: a host may keep a default in it across E_FAIL.
    CustomControl* control = Find(dwIDCtl);
    if (!control || !pdwIDItem)
        return E_INVALIDARG;
    // Happens when no item was ever added or the selected one was removed.
    if (!control->selectedItem)
        return E_FAIL;
    *pdwIDItem = *control->selectedItem;
    return S_OK;
}

HRESULT ControlSet::SetSelectedControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept
{
    CustomControl* control = Find(dwIDCtl);
    if (!control || !FindItem(*control, dwIDItem))
        return E_INVALIDARG;
    control->selectedItem = dwIDItem;
    return Changed([&](IFileDialogCustomize* system) { system->SetSelectedControlItem(dwIDCtl, dwIDItem); });
}

HRESULT ControlSet::StartVisualGroup(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    // Groups do not nest: a second start is refused until EndVisualGroup, and the open group stays
    // open.
    if (openGroup_)
        return E_UNEXPECTED;
    return ComBoundary([&] {
        HRESULT hr = AddControl(dwIDCtl, ControlKind::VisualGroup, pszLabel);
        // Set only after the add, so the group's own record is created while no group is open, and
        // a refused add leaves none open.
        if (hr == S_OK)
            openGroup_ = dwIDCtl;
        return hr;
    });
}

HRESULT ControlSet::EndVisualGroup() noexcept
{
    // Closing a group changes no record, so there is nothing new for the picker.
    if (!openGroup_)
        return E_UNEXPECTED;
    openGroup_.reset();
    return S_OK;
}

HRESULT ControlSet::MakeProminent(DWORD dwIDCtl) noexcept
{
    CustomControl* control = Find(dwIDCtl);
    if (!control)
        return E_INVALIDARG;
    // At most one control is prominent, so the last call wins. The lookup comes first, so an
    // unknown id leaves the earlier choice standing.
    for (CustomControl& other : controls_)
        other.prominent = 0;
    control->prominent = 1;
    // Only the mark is set here, without Changed, so this call is not passed on to a live system
    // dialog.
    MarkControlsChanged();
    return S_OK;
}

HRESULT ControlSet::SetControlItemText(DWORD dwIDCtl, DWORD dwIDItem, LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] {
        CustomControl* control = Find(dwIDCtl);
        ControlItem* item = control ? FindItem(*control, dwIDItem) : nullptr;
        if (!item)
            return E_INVALIDARG;
        item->text = TextOf(pszLabel);
        return Changed(
            [&](IFileDialogCustomize* system) { system->SetControlItemText(dwIDCtl, dwIDItem, pszLabel); });
    });
}

} // namespace orv
