// The record list behind the custom controls: lookups, creation and the helpers of the setters.
#include "controls/control_model.h"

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

const CustomControl* EnclosingGroup(FileDialog& dialog, const CustomControl& control) noexcept
{
    return control.group ? dialog.FindControl(*control.group) : nullptr;
}

void MarkControlsChanged(FileDialog& dialog) noexcept
{
    if (dialog.pickerActive)
        dialog.controlsDirty = true;
}

ComPtr<IFileDialogCustomize> LiveSystemCustomize(FileDialog& dialog) noexcept
{
    ComPtr<IFileDialogCustomize> customize;
    if (dialog.systemDialog && dialog.systemDialogLive)
        dialog.systemDialog.As(&customize);
    return customize;
}

CustomControl* FileDialog::FindControl(DWORD id) noexcept
{
    for (CustomControl& control : controls)
    {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

HRESULT FileDialog::AddControl(DWORD id, ControlKind kind, LPCWSTR label)
{
    if (FindControl(id))
        return E_INVALIDARG;
    if (pickerActive)
        return E_UNEXPECTED;
    if (kind == ControlKind::OpenDropDown)
    {
        // There is one Open button. A second drop-down would only be a phantom record holding an id
        // that the host means for its next control.
        for (const CustomControl& control : controls)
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
        control.group = openGroup;
    controls.push_back(std::move(control));
    return S_OK;
}

} // namespace orv
