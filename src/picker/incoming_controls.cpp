#include "picker/incoming_controls.h"

#include "picker/refusal.h"
#include "text/numbers.h"
#include "text/utf.h"

#include <cstdio>

namespace orv
{

namespace
{

bool EnabledVisible(DWORD state)
{
    // Compared with the whole mask, because a test for nonzero would also pass a control that is
    // enabled but hidden.
    return (state & kEnabledVisible) == kEnabledVisible;
}

const CustomControl* Find(const std::vector<CustomControl>& controls, DWORD id)
{
    for (const CustomControl& control : controls)
    {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

// A control inside a group also needs the group enabled and visible. Only that one level is looked
// at, and a group id that matches no control does not block it.
bool Reachable(const std::vector<CustomControl>& controls, const CustomControl& control)
{
    const CustomControl* group = control.group ? Find(controls, *control.group) : nullptr;
    return EnabledVisible(control.state) && (!group || EnabledVisible(group->state));
}

// The kinds of control that raise the event.
bool Raises(std::string_view verb, ControlKind kind)
{
    if (verb == "check")
        return kind == ControlKind::CheckButton;
    if (verb == "pick")
        return kind == ControlKind::ComboBox || kind == ControlKind::RadioButtonList ||
               kind == ControlKind::Menu || kind == ControlKind::OpenDropDown;
    if (verb == "button")
        return kind == ControlKind::PushButton;
    if (verb == "edit")
        return kind == ControlKind::EditBox;
    return kind == ControlKind::Menu || kind == ControlKind::OpenDropDown;
}

// Each format must begin with %.*s, because the verb is a view that need not end in a terminator,
// and may go on with up to two %lu; snprintf ignores a number the format does not use.
std::string Formatted(const char* format, std::string_view verb, unsigned long a, unsigned long b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, int(verb.size()), verb.data(), a, b);
    return text;
}

} // namespace

bool IsControlEvent(std::string_view verb) noexcept
{
    return verb == "check" || verb == "pick" || verb == "button" || verb == "edit" || verb == "activating";
}

// Gives the reason for refusing the event, or an empty text when it may be applied.
std::string ControlEventRefusal(const std::vector<CustomControl>& controls, std::string_view verb,
                                const MessageView& message)
{
    // Every 32-bit value is an id, so a field that is not an unsigned decimal within 32 bits names
    // nothing (read leniently, "-1" would be item 0xFFFFFFFF).
    uint32_t id = 0;
    if (!ReadId(message.Field(1), id))
        return Formatted("%.*s ignored: no control id", verb, 0);
    const CustomControl* control = Find(controls, id);
    if (!control)
        return Formatted("%.*s ignored: no control %lu", verb, id);
    if (!Raises(verb, control->kind))
        return Formatted("%.*s ignored: control %lu is of kind %lu", verb, id, unsigned(control->kind));
    if (!Reachable(controls, *control))
        return Formatted("%.*s ignored: control %lu is disabled or hidden", verb, id);
    if (verb == "pick")
    {
        uint32_t itemId = 0;
        const ControlItem* item = ReadId(message.Field(2), itemId) ? FindItem(*control, itemId) : nullptr;
        if (!item || !EnabledVisible(item->state))
            return Formatted("%.*s ignored: control %lu has no enabled, visible item %lu", verb, id, itemId);
    }
    return {};
}

bool HandleControlEvent(DialogParts& parts, std::string_view verb, const MessageView& message)
{
    if (!IsControlEvent(verb))
        return false;
    ControlSet& controls = parts.controls;
    EventSinks& sinks = parts.sinks;
    std::string refusal = ControlEventRefusal(controls.controls(), verb, message);
    if (!refusal.empty())
    {
        Refuse(parts.runSlot.run(), "%s", refusal.c_str());
        return true;
    }
    // ControlEventRefusal has read both ids already.
    uint32_t id = 0;
    (void)ReadId(message.Field(1), id);
    if (verb == "check")
    {
        const BOOL checked = message.Field(2) == "1" ? 1 : 0;
        controls.PickerToggled(id, checked);
        sinks.NotifyCheckButtonToggled(parts.customize, id, checked);
    }
    else if (verb == "pick")
    {
        uint32_t itemId = 0;
        (void)ReadId(message.Field(2), itemId);
        controls.PickerChoseItem(id, itemId);
        sinks.NotifyItemSelected(parts.customize, id, itemId);
    }
    else if (verb == "button")
    {
        sinks.NotifyButtonClicked(parts.customize, id);
    }
    else if (verb == "edit")
    {
        // IFileDialogControlEvents has no notification for edit boxes; GetEditBoxText answers.
        controls.PickerEdited(id, ToUtf16(message.Field(2)));
    }
    else
    {
        sinks.NotifyControlActivating(parts.customize, id);
    }
    return true;
}

} // namespace orv
