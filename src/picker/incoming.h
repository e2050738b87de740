// Every message the file manager sends.
#pragma once

#include "picker/dialog_parts.h"
#include "wire/codec.h"

namespace orv
{

// What one message did to the run: nothing that ends it, or the answer that ends it with its result.
struct MessageOutcome
{
    bool endsRun = false;
    HRESULT result = S_OK; // the Show's result when endsRun
};

// Applies one message of the file manager to the run attached to `parts.runSlot`. Only the answers
// are taken before "ready", and "ready" only once.
[[nodiscard]] MessageOutcome HandlePickerMessage(DialogParts& parts, const MessageView& message);

} // namespace orv
