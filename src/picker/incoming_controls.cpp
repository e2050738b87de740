#include "picker/incoming_controls.h"

#include "controls/control_model.h"
#include "picker/numbers.h"
#include "picker/utf.h"
#include "server/file_dialog.h"
#include "server/log.h"

#include <initializer_list>

namespace orv
{

namespace
{

bool EnabledVisible(DWORD state)
{
    return (state & kEnabledVisible) == kEnabledVisible;
}

bool Reachable(FileDialog& dialog, const CustomControl& control)
{
    const CustomControl* group = EnclosingGroup(dialog, control);
    return EnabledVisible(control.state) && (!group || EnabledVisible(group->state));
}

// The control `id` when it is of one of `kinds` and reachable; otherwise null, and the log says why.
CustomControl* EventControl(FileDialog& dialog, const char* verb, DWORD id,
                            std::initializer_list<ControlKind> kinds)
{
    CustomControl* control = dialog.FindControl(id);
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
    if (!Reachable(dialog, *control))
    {
        WriteLog("%s ignored: control %lu is disabled or hidden", verb, static_cast<unsigned long>(id));
        return nullptr;
    }
    return control;
}

} // namespace

bool HandleControlEvent(FileDialog& dialog, std::string_view verb, const MessageView& message)
{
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
        if (CustomControl* control = EventControl(dialog, "check", id, {ControlKind::CheckButton}))
        {
            control->checkState = message.Field(2) == "1" ? 1 : 0;
            dialog.NotifyCheckButtonToggled(id, control->checkState);
        }
    }
    else if (verb == "pick")
    {
        CustomControl* control = EventControl(dialog, "pick", id,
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
        // A menu keeps no choice; the Open drop-down does, so the host can read which one was made.
        if (control->kind != ControlKind::Menu)
            control->selectedItem = itemId;
        dialog.NotifyItemSelected(id, itemId);
    }
    else if (verb == "button")
    {
        if (EventControl(dialog, "button", id, {ControlKind::PushButton}))
            dialog.NotifyButtonClicked(id);
    }
    else if (verb == "edit")
    {
        // IFileDialogControlEvents has no notification for edit boxes; GetEditBoxText answers.
        if (CustomControl* control = EventControl(dialog, "edit", id, {ControlKind::EditBox}))
            control->text = ToUtf16(message.Field(2));
    }
    else if (EventControl(dialog, "activating", id, {ControlKind::Menu, ControlKind::OpenDropDown}))
    {
        dialog.NotifyControlActivating(id);
    }
    return true;
}

} // namespace orv
