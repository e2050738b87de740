// IFileDialogCustomize: the host's custom controls, answered from `controls`. Every method validates
// before it writes; a setter then marks the set for the picker and passes the call on, as received,
// to a live system dialog, whose answer does not undo the change made here.
#include "controls/control_model.h"
#include "picker/shell_items.h"
#include "server/com_boundary.h"

#include <utility>

namespace orv
{

namespace
{

// The tail of every setter, once its record holds the change.
template <class Call> HRESULT Changed(FileDialog& dialog, Call&& passOn) noexcept
{
    MarkControlsChanged(dialog);
    if (ComPtr<IFileDialogCustomize> system = LiveSystemCustomize(dialog))
        passOn(system.Get());
    return S_OK;
}

} // namespace

HRESULT STDMETHODCALLTYPE FileDialog::EnableOpenDropDown(DWORD dwIDCtl) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::OpenDropDown, nullptr); });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddMenu(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::Menu, pszLabel); });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddPushButton(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::PushButton, pszLabel); });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddComboBox(DWORD dwIDCtl) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::ComboBox, nullptr); });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddRadioButtonList(DWORD dwIDCtl) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::RadioButtonList, nullptr); });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddCheckButton(DWORD dwIDCtl, LPCWSTR pszLabel, BOOL bChecked) noexcept
{
    return ComBoundary([&] {
        HRESULT hr = AddControl(dwIDCtl, ControlKind::CheckButton, pszLabel);
        if (hr == S_OK)
            controls.back().checkState = bChecked;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddEditBox(DWORD dwIDCtl, LPCWSTR pszText) noexcept
{
    return ComBoundary([&] {
        // Copied first, so that running out of memory adds no control.
        std::wstring text = TextOf(pszText);
        HRESULT hr = AddControl(dwIDCtl, ControlKind::EditBox, nullptr);
        if (hr == S_OK)
            controls.back().text = std::move(text);
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddSeparator(DWORD dwIDCtl) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::Separator, nullptr); });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddText(DWORD dwIDCtl, LPCWSTR pszText) noexcept
{
    return ComBoundary([&] { return AddControl(dwIDCtl, ControlKind::Text, pszText); });
}

HRESULT STDMETHODCALLTYPE FileDialog::SetControlLabel(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] {
        CustomControl* control = FindControl(dwIDCtl);
        if (!control)
            return E_INVALIDARG;
        control->label = TextOf(pszLabel);
        return Changed(*this, [&](IFileDialogCustomize* system) {
            system->SetControlLabel(dwIDCtl, pszLabel);
        });
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetControlState(DWORD dwIDCtl, CDCONTROLSTATEF* pdwState) noexcept
{
    if (pdwState)
        *pdwState = CDCS_INACTIVE;
    CustomControl* control = FindControl(dwIDCtl);
    if (!control || !pdwState)
        return E_INVALIDARG;
    *pdwState = CDCONTROLSTATEF(control->state);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetControlState(DWORD dwIDCtl, CDCONTROLSTATEF dwState) noexcept
{
    CustomControl* control = FindControl(dwIDCtl);
    if (!control)
        return E_INVALIDARG;
    control->state = DWORD(dwState);
    return Changed(*this, [&](IFileDialogCustomize* system) { system->SetControlState(dwIDCtl, dwState); });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetEditBoxText(DWORD dwIDCtl, WCHAR** ppszText) noexcept
{
    // A running system dialog holds what the user typed; the record only holds what the host set.
    if (ComPtr<IFileDialogCustomize> system = LiveSystemCustomize(*this))
        return system->GetEditBoxText(dwIDCtl, ppszText);
    if (ppszText)
        *ppszText = nullptr;
    CustomControl* control = FindControl(dwIDCtl);
    if (!control || control->kind != ControlKind::EditBox)
        return E_INVALIDARG;
    return CopyToTaskMemory(control->text, ppszText);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetEditBoxText(DWORD dwIDCtl, LPCWSTR pszText) noexcept
{
    return ComBoundary([&] {
        CustomControl* control = FindControl(dwIDCtl);
        if (!control || control->kind != ControlKind::EditBox)
            return E_INVALIDARG;
        control->text = TextOf(pszText);
        return Changed(*this, [&](IFileDialogCustomize* system) {
            system->SetEditBoxText(dwIDCtl, pszText);
        });
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetCheckButtonState(DWORD dwIDCtl, BOOL* pbChecked) noexcept
{
    if (ComPtr<IFileDialogCustomize> system = LiveSystemCustomize(*this))
        return system->GetCheckButtonState(dwIDCtl, pbChecked);
    if (pbChecked)
        *pbChecked = FALSE;
    CustomControl* control = FindControl(dwIDCtl);
    if (!control || control->kind != ControlKind::CheckButton || !pbChecked)
        return E_INVALIDARG;
    *pbChecked = control->checkState;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetCheckButtonState(DWORD dwIDCtl, BOOL bChecked) noexcept
{
    CustomControl* control = FindControl(dwIDCtl);
    if (!control || control->kind != ControlKind::CheckButton)
        return E_INVALIDARG;
    control->checkState = bChecked;
    return Changed(*this, [&](IFileDialogCustomize* system) {
        system->SetCheckButtonState(dwIDCtl, bChecked);
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddControlItem(DWORD dwIDCtl, DWORD dwIDItem, LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] {
        CustomControl* control = FindControl(dwIDCtl);
        if (!control || !HoldsItems(control->kind) || FindItem(*control, dwIDItem))
            return E_INVALIDARG;
        control->items.push_back({dwIDItem, TextOf(pszLabel), kEnabledVisible});
        if (KeepsSelection(control->kind) && !control->selectedItem)
            control->selectedItem = dwIDItem;
        return Changed(*this, [&](IFileDialogCustomize* system) {
            system->AddControlItem(dwIDCtl, dwIDItem, pszLabel);
        });
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::RemoveControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept
{
    CustomControl* control = FindControl(dwIDCtl);
    if (!control)
        return E_INVALIDARG;
    ControlItem* item = FindItem(*control, dwIDItem);
    if (!item)
        return E_INVALIDARG;
    control->items.erase(control->items.begin() + (item - control->items.data()));
    if (control->selectedItem == dwIDItem)
        control->selectedItem.reset();
    return Changed(*this, [&](IFileDialogCustomize* system) {
        system->RemoveControlItem(dwIDCtl, dwIDItem);
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::RemoveAllControlItems(DWORD dwIDCtl) noexcept
{
    CustomControl* control = FindControl(dwIDCtl);
    if (!control)
        return E_INVALIDARG;
    control->items.clear();
    control->selectedItem.reset();
    return Changed(*this, [&](IFileDialogCustomize* system) { system->RemoveAllControlItems(dwIDCtl); });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                                          CDCONTROLSTATEF* pdwState) noexcept
{
    if (pdwState)
        *pdwState = CDCS_INACTIVE;
    CustomControl* control = FindControl(dwIDCtl);
    ControlItem* item = control ? FindItem(*control, dwIDItem) : nullptr;
    if (!item || !pdwState)
        return E_INVALIDARG;
    *pdwState = CDCONTROLSTATEF(item->state);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                                          CDCONTROLSTATEF dwState) noexcept
{
    CustomControl* control = FindControl(dwIDCtl);
    ControlItem* item = control ? FindItem(*control, dwIDItem) : nullptr;
    if (!item)
        return E_INVALIDARG;
    item->state = DWORD(dwState);
    return Changed(*this, [&](IFileDialogCustomize* system) {
        system->SetControlItemState(dwIDCtl, dwIDItem, dwState);
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetSelectedControlItem(DWORD dwIDCtl, DWORD* pdwIDItem) noexcept
{
    if (ComPtr<IFileDialogCustomize> system = LiveSystemCustomize(*this))
        return system->GetSelectedControlItem(dwIDCtl, pdwIDItem);
    // The output is written only on success: a host may keep a default in it across E_FAIL.
    CustomControl* control = FindControl(dwIDCtl);
    if (!control || !pdwIDItem)
        return E_INVALIDARG;
    if (!control->selectedItem)
        return E_FAIL;
    *pdwIDItem = *control->selectedItem;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetSelectedControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept
{
    CustomControl* control = FindControl(dwIDCtl);
    if (!control || !FindItem(*control, dwIDItem))
        return E_INVALIDARG;
    control->selectedItem = dwIDItem;
    return Changed(*this, [&](IFileDialogCustomize* system) {
        system->SetSelectedControlItem(dwIDCtl, dwIDItem);
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::StartVisualGroup(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    if (openGroup)
        return E_UNEXPECTED;
    return ComBoundary([&] {
        HRESULT hr = AddControl(dwIDCtl, ControlKind::VisualGroup, pszLabel);
        if (hr == S_OK)
            openGroup = dwIDCtl;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::EndVisualGroup() noexcept
{
    // Closing a group changes no record, so there is nothing new for the picker.
    if (!openGroup)
        return E_UNEXPECTED;
    openGroup.reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::MakeProminent(DWORD dwIDCtl) noexcept
{
    CustomControl* control = FindControl(dwIDCtl);
    if (!control)
        return E_INVALIDARG;
    for (CustomControl& other : controls)
        other.prominent = 0;
    control->prominent = 1;
    MarkControlsChanged(*this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetControlItemText(DWORD dwIDCtl, DWORD dwIDItem,
                                                         LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] {
        CustomControl* control = FindControl(dwIDCtl);
        ControlItem* item = control ? FindItem(*control, dwIDItem) : nullptr;
        if (!item)
            return E_INVALIDARG;
        item->text = TextOf(pszLabel);
        return Changed(*this, [&](IFileDialogCustomize* system) {
            system->SetControlItemText(dwIDCtl, dwIDItem, pszLabel);
        });
    });
}

} // namespace orv
