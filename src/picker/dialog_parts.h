// The owners one Show works on, as the COM face composes them, and the face's own pointers that the
// host's sinks are given. Each owner keeps its rules; this only lets the run reach them together.
#pragma once

#include "controls/control_set.h"
#include "dialog/dialog_settings.h"
#include "dialog/event_sinks.h"
#include "fallback/system_dialog_link.h"
#include "picker/picker_results.h"
#include "picker/run_slot.h"

#include <shobjidl.h>

namespace orv
{

struct DialogParts
{
    IFileDialog* self;
    IFileDialogCustomize* customize;
    DialogSettings& settings;
    EventSinks& sinks;
    ControlSet& controls;
    PickerResults& results;
    SystemDialogLink& systemDialog;
    RunSlot& runSlot;
};

} // namespace orv
