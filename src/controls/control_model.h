// Lookups and bookkeeping shared by the IFileDialogCustomize methods.
#pragma once

#include "dialog/forwarding.h"
#include "server/file_dialog.h"

#include <string>

namespace orv
{

// Combo boxes, radio lists, menus and the Open drop-down hold items; no other kind does.
bool HoldsItems(ControlKind kind) noexcept;

// Kinds that always show a current item once they have one: adding the first item selects it.
bool KeepsSelection(ControlKind kind) noexcept;

ControlItem* FindItem(CustomControl& control, DWORD itemId) noexcept;

// The visual group that encloses the control, or null when it is in none.
const CustomControl* EnclosingGroup(FileDialog& dialog, const CustomControl& control) noexcept;

// Marks the set for the next batch to the picker. Outside a run there is nothing to mark: the
// whole set goes out when the next run starts.
void MarkControlsChanged(FileDialog& dialog) noexcept;

// The system dialog's IFileDialogCustomize while it runs with every setting replayed; null before
// that, or when it does not offer the interface.
ComPtr<IFileDialogCustomize> LiveSystemCustomize(FileDialog& dialog) noexcept;

} // namespace orv
