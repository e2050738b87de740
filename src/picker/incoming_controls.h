// The file manager's control events ("check", "pick", "button", "edit", "activating").
#pragma once

#include "picker/dialog_parts.h"
#include "wire/codec.h"

#include <string_view>

namespace orv
{

// Handles `verb` when it is a control event and returns true; false for any other verb. An event is
// taken only for a control of a kind that raises it, and an item it holds, that the user can reach:
// enabled and visible, in no hidden or disabled group. Anything else is logged and changes nothing.
bool HandleControlEvent(DialogParts& parts, std::string_view verb, const MessageView& message);

} // namespace orv
