// The folder a picker run opens in, from what the host set.
#pragma once

#include "dialog/dialog_settings.h"

#include <string>

namespace orv
{

// The start folder in the file manager's view; may shorten or fill the file name passed in.
std::wstring ResolveStartFolder(const DialogSettings& settings, std::wstring& name);

} // namespace orv
