// The identity of the client application under which its last folder is remembered.
#pragma once

#include "dialog/dialog_settings.h"

#include <string>

namespace orv
{

// Registry value name of this client's remembered folder: its GUID when the host set one, else the
// host program's key.
std::wstring ClientKey(const DialogSettings& settings);

// IFileDialog::ClearClientData: forgets the client's remembered folder.
[[nodiscard]] HRESULT ClearClientData(const DialogSettings& settings,
                                      const SystemDialogPort& system) noexcept;

} // namespace orv
