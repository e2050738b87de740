// Every message the file manager sends.
#pragma once

#include "picker/dialog_parts.h"
#include "wire/codec.h"

namespace orv
{

// Applies one message of the file manager to the run attached to `parts.runSlot`; sets `done` and
// `result` when it ends the run. Only the answers are taken before "ready", and "ready" only once.
void HandlePickerMessage(DialogParts& parts, const MessageView& message, bool& done, HRESULT& result);

} // namespace orv
