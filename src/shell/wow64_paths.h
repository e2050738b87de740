// WOW64 file-system redirection between a 32-bit host and the 64-bit file manager. In a 32-bit
// process on 64-bit Windows, %windir%\System32 names SysWOW64, while the file manager's paths are
// in the 64-bit view. %windir%\Sysnative is how a 32-bit process names the real System32.
#pragma once

#include <string>
#include <string_view>

namespace orv
{

// How this host reaches the file manager's path: in a WOW64 process, System32 and everything in it
// become Sysnative (after a `\\?\` prefix too). Unchanged otherwise.
std::wstring HostViewOf(std::wstring_view pickerPath);

// How the file manager names the host's path: in a WOW64 process, Sysnative becomes System32, and
// System32 becomes SysWOW64 except in the folders that Windows does not redirect. Unchanged
// otherwise.
std::wstring PickerViewOf(std::wstring_view hostPath);

// The same two mappings for a WOW64 process whose Windows folder is `windowsDir`.
std::wstring Wow64HostView(std::wstring_view path, std::wstring_view windowsDir);
std::wstring Wow64PickerView(std::wstring_view path, std::wstring_view windowsDir);

} // namespace orv
