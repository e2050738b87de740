// The file manager's control events ("check", "pick", "button", "edit", "activating").
#pragma once

#include "controls/custom_control.h"
#include "picker/dialog_parts.h"
#include "wire/codec.h"

#include <string>
#include <string_view>
#include <vector>

namespace orv
{

bool IsControlEvent(std::string_view verb) noexcept;

// Why the control event `message` (verb `verb`) is not taken under `controls`: its log line, or
// empty when it is taken. It is taken only for a control of a kind that raises it, and an item it
// holds, that the user can reach: enabled and visible, in no hidden or disabled group.
std::string ControlEventRefusal(const std::vector<CustomControl>& controls, std::string_view verb,
                                const MessageView& message);

// Handles `verb` when it is a control event and returns true; false for any other verb. An event the
// rule above refuses is logged and changes nothing.
[[nodiscard]] bool HandleControlEvent(DialogParts& parts, std::string_view verb, const MessageView& message);

} // namespace orv
