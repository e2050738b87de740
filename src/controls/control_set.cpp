// The record list behind the custom controls: lookups, creation, the picker's events and the
// helpers of the setters.
#include "controls/control_set.h"

#include "dialog/forwarding.h"

#include <utility>

namespace orv
{

bool HoldsItems(ControlKind kind) noexcept
{
    return kind == ControlKind::ComboBox || kind == ControlKind::RadioButtonList ||
           kind == ControlKind::Menu || kind == ControlKind::OpenDropDown;
}

bool KeepsSelection(ControlKind kind) noexcept
{
    // The Open button acts with the drop-down's current entry, so it has one as a radio list does.
    return kind == ControlKind::RadioButtonList || kind == ControlKind::OpenDropDown;
}

ControlItem* FindItem(CustomControl& control, DWORD itemId) noexcept
{
    for (ControlItem& item : control.items)
    {
        if (item.id == itemId)
            return &item;
    }
    return nullptr;
}

const ControlItem* FindItem(const CustomControl& control, DWORD itemId) noexcept
{
    return FindItem(const_cast<CustomControl&>(control), itemId);
}

CustomControl* ControlSet::Find(DWORD id) noexcept
{
    for (CustomControl& control : controls_)
    {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

const CustomControl* ControlSet::FindControl(DWORD id) const noexcept
{
    return const_cast<ControlSet*>(this)->Find(id);
}

const CustomControl* ControlSet::EnclosingGroup(const CustomControl& control) const noexcept
{
    return control.group ? FindControl(*control.group) : nullptr;
}

void ControlSet::MarkControlsChanged() noexcept
{
    if (picker_.pickerActive())
        controlsDirty_ = true;
}

ComPtr<IFileDialogCustomize> ControlSet::LiveSystemCustomize() const noexcept
{
    ComPtr<IFileDialogCustomize> customize;
    if (system_.Live())
        system_.Attached()->QueryInterface(IID_PPV_ARGS(&customize));
    return customize;
}

HRESULT ControlSet::AddControl(DWORD id, ControlKind kind, LPCWSTR label)
{
    if (Find(id))
        return E_INVALIDARG;
    if (picker_.pickerActive())
        return E_UNEXPECTED;
    if (kind == ControlKind::OpenDropDown)
    {
        // There is one Open button. A second drop-down would only be a phantom record holding an id
        // that the host means for its next control.
        for (const CustomControl& control : controls_)
        {
            if (control.kind == ControlKind::OpenDropDown)
                return E_UNEXPECTED;
        }
    }
    CustomControl control;
    control.id = id;
    control.kind = kind;
    control.label = TextOf(label);
    if (kind != ControlKind::VisualGroup)
        control.group = openGroup_;
    controls_.push_back(std::move(control));
    return S_OK;
}

void ControlSet::PickerToggled(DWORD id, BOOL checked) noexcept
{
    if (CustomControl* control = Find(id))
        control->checkState = checked;
}

void ControlSet::PickerChoseItem(DWORD id, DWORD itemId) noexcept
{
    CustomControl* control = Find(id);
    if (control && control->kind != ControlKind::Menu)
        control->selectedItem = itemId;
}

void ControlSet::PickerEdited(DWORD id, std::wstring text) noexcept
{
    if (CustomControl* control = Find(id))
        control->text.swap(text);
}

void ControlSet::EndRun() noexcept
{
    controlRoom_ = std::string();
}

} // namespace orv
