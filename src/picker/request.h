// The setup messages that open the picker.
#pragma once

#include "dialog/dialog_settings.h"
#include "picker/picker_results.h"

#include <windows.h>

#include <string>

namespace orv
{

// The request as one batch: the settings, the run's start folder and the file name it starts with.
std::string RequestBatch(const DialogSettings& settings, const PickerResults& results, HWND owner);

} // namespace orv
