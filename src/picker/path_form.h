// The one form of a path text on the wire, in both directions: `X:\...` or `\\server\share\...`,
// backslashes only, no empty, `.` or `..` components, no trailing backslash except on a drive root,
// no character that Windows never allows in a name, no name ending in a dot or a space (the platform
// trims those), no device name (CON, NUL, COM1, ...), and shorter than MAX_PATH. Device and verbatim prefixes (`\\.\`, `\\?\`), `shell:` and
// `::{CLSID}` texts fail it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv
{

bool IsProtocolPath(std::wstring_view path);

// A path the file manager sent ("ok", "sel", "folder", "overwrite"), in the form it is stored: a
// protocol path and "::thispc" unchanged, `\\?\X:\...` and `\\?\UNC\server\share...` as their plain
// form when that is a protocol path; otherwise nothing. The conformance command judges with it too.
std::optional<std::wstring> AcceptedPickerPath(std::wstring_view path);

} // namespace orv
