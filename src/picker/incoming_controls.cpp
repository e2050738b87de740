#include "picker/incoming_controls.h"

#include "base/log.h"
#include "text/numbers.h"
#include "text/utf.h"

#include <initializer_list>

namespace orv
{

namespace
{

bool EnabledVisible(DWORD state)
{
    return (state & kEnabledVisible) == kEnabledVisible;
}

bool Reachable(const ControlSet& controls, const CustomControl& control)
{
    const CustomControl* group = controls.EnclosingGroup(control);
    return EnabledVisible(control.state) && (!group || EnabledVisible(group->state));
}

// The control `id` when it is of one of `kinds` and reachable; otherwise null, and the log says why.
const CustomControl* EventControl(const ControlSet& controls, const char* verb, DWORD id,
                                  std::initializer_list<ControlKind> kinds)
{
    const CustomControl* control = controls.FindControl(id);
    if (!control)
    {
        WriteLog("%s ignored: no control %lu", verb, static_cast<unsigned long>(id));
        return nullptr;
    }
    bool kindFits = false;
    for (ControlKind kind : kinds)
        kindFits = kindFits || control->kind == kind;
    if (!kindFits)
    {
        WriteLog("%s ignored: control %lu is of kind %u", verb, static_cast<unsigned long>(id),
                 unsigned(control->kind));
        return nullptr;
    }
    if (!Reachable(controls, *control))
    {
        WriteLog("%s ignored: control %lu is disabled or hidden", verb, static_cast<unsigned long>(id));
        return nullptr;
    }
    return control;
}

} // namespace

bool HandleControlEvent(DialogParts& parts, std::string_view verb, const MessageView& message)
{
    ControlSet& controls = parts.controls;
    EventSinks& sinks = parts.sinks;
    if (verb != "check" && verb != "pick" && verb != "button" && verb != "edit" && verb != "activating")
        return false;
    // Every 32-bit value is an id, so a field that is not an unsigned decimal within 32 bits names
    // nothing (read leniently, "-1" would be item 0xFFFFFFFF).
    uint32_t id = 0;
    if (!ReadId(message.Field(1), id))
    {
        WriteLog("%.*s ignored: no control id", int(verb.size()), verb.data());
        return true;
    }
    if (verb == "check")
    {
        if (EventControl(controls, "check", id, {ControlKind::CheckButton}))
        {
            const BOOL checked = message.Field(2) == "1" ? 1 : 0;
            controls.PickerToggled(id, checked);
            sinks.NotifyCheckButtonToggled(parts.customize, id, checked);
        }
    }
    else if (verb == "pick")
    {
        const CustomControl* control = EventControl(controls, "pick", id,
                                              {ControlKind::ComboBox, ControlKind::RadioButtonList,
                                               ControlKind::Menu, ControlKind::OpenDropDown});
        if (!control)
            return true;
        uint32_t itemId = 0;
        const ControlItem* item = ReadId(message.Field(2), itemId) ? FindItem(*control, itemId) : nullptr;
        if (!item || !EnabledVisible(item->state))
        {
            WriteLog("pick ignored: control %lu has no enabled, visible item %lu",
                     static_cast<unsigned long>(id), static_cast<unsigned long>(itemId));
            return true;
        }
        controls.PickerChoseItem(id, itemId);
        sinks.NotifyItemSelected(parts.customize, id, itemId);
    }
    else if (verb == "button")
    {
        if (EventControl(controls, "button", id, {ControlKind::PushButton}))
            sinks.NotifyButtonClicked(parts.customize, id);
    }
    else if (verb == "edit")
    {
        // IFileDialogControlEvents has no notification for edit boxes; GetEditBoxText answers.
        if (EventControl(controls, "edit", id, {ControlKind::EditBox}))
            controls.PickerEdited(id, ToUtf16(message.Field(2)));
    }
    else if (EventControl(controls, "activating", id, {ControlKind::Menu, ControlKind::OpenDropDown}))
    {
        sinks.NotifyControlActivating(parts.customize, id);
    }
    return true;
}

} // namespace orv
