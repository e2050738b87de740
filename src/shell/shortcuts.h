// Shortcut files (.lnk) chosen where the host takes their targets: the target a link stores, read
// without resolving the link. Resolving may search the disks, wait for seconds, show its own UI and
// rewrite the link, none of which a host's "ok" may cause.
#pragma once

#include <string>
#include <string_view>

namespace orv
{

// Whether the path's name ends in ".lnk", in any letter case.
bool IsShortcutName(std::wstring_view path) noexcept;

// The file-system path stored in the link at `linkPath` (a path in the host's view). The link is
// opened for reading only and never written. False when it does not load or stores no such path.
[[nodiscard]] bool ReadShortcutTarget(const std::wstring& linkPath, std::wstring& target);

} // namespace orv
