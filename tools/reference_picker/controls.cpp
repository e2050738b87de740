// The application's own controls as the user works them. A control of a hidden or disabled group is
// as unusable as a hidden or disabled control.
#include "picker.h"

#include "text/utf.h"

namespace reference
{
namespace
{

bool Usable(int32_t state)
{
    return (state & (kEnabled | kVisible)) == (kEnabled | kVisible);
}

} // namespace

void Picker::WorkControl(const std::wstring& verb, uint32_t id, const std::wstring& value)
{
    Control* control = state_.FindControl(id);
    const Control* group = control ? state_.GroupOf(*control) : nullptr;
    if (!control || !Usable(control->state) || (group && !Usable(group->state)))
    {
        Say(L"There is no usable control " + std::to_wstring(id) + L".");
        return;
    }
    std::string number = std::to_string(id);
    ControlKind kind = control->kind;
    if (verb == L"check" && kind == ControlKind::CheckButton)
    {
        control->checked = value.empty() ? !control->checked : value == L"on";
        Send({"check", number, control->checked ? "1" : "0"});
    }
    else if (verb == L"edit" && kind == ControlKind::EditBox)
    {
        control->text = value;
        Send({"edit", number, orv::ToUtf8(value)});
    }
    else if (verb == L"button" && kind == ControlKind::PushButton)
        Send({"button", number});
    else if (verb == L"pick" && (kind == ControlKind::ComboBox || kind == ControlKind::RadioButtonList ||
                                 kind == ControlKind::Menu || kind == ControlKind::OpenDropDown))
    {
        uint32_t itemId = 0;
        const ControlItem* item = ReadNumber(value, itemId) ? control->FindItem(itemId) : nullptr;
        if (!item || !Usable(item->state))
        {
            Say(L"Control " + std::to_wstring(id) + L" has no usable item " + value + L".");
            return;
        }
        // A menu and the Open drop-down are opened before an item is picked from them.
        if (kind == ControlKind::Menu || kind == ControlKind::OpenDropDown)
            Send({"activating", number});
        control->hasSelection = true;
        control->selected = itemId;
        Send({"pick", number, std::to_string(itemId)});
        // An item of the Open drop-down is another Open button.
        if (kind == ControlKind::OpenDropDown)
        {
            std::vector<std::wstring> names = NamesInBox(state_.fileName);
            Confirm(names.empty() ? state_.selection : names);
        }
    }
    else
    {
        Say(L"Control " + std::to_wstring(id) + L" cannot do that.");
        return;
    }
    if (interactive_ && phase_ == Phase::Open)
        Render();
}

} // namespace reference
