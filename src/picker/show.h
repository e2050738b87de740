// IModalWindow::Show: who serves the call, the file manager's picker or the system's own dialog.
#pragma once

#include "picker/dialog_parts.h"

namespace orv
{

[[nodiscard]] HRESULT ShowDialog(DialogParts parts, HWND hwndOwner) noexcept;

} // namespace orv
