// The one form of a path text on the wire, in both directions: `X:\...` or `\\server\share\...`,
// backslashes only, no empty, `.` or `..` components, no trailing backslash except on a drive root,
// no character that Windows never allows in a name, no name ending in a dot or a space (the platform
// trims those), no device name (CON, NUL, COM1, ...), and shorter than MAX_PATH. Device and verbatim prefixes
// (`\\.\`, `\\?\`), `shell:` and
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

// `\\?\X:\...` as `X:\...` and `\\?\UNC\server\share...` (the marker in any letter case) as
// `\\server\share...`; other texts unchanged.
std::wstring WithoutVerbatimPrefix(std::wstring_view path);

// Whether the text, in its plain form (no `\\?\` prefix), has MAX_PATH or more characters: too long
// to be a path of the wire's form, whatever else it holds.
bool IsOverlongPath(std::wstring_view path);

// A path the library is about to send, in the wire's form: a text that starts like an absolute name
// (a second character ':' or a leading `\\`, and more than two characters) with `\\?\` removed, `/`
// made `\`, `.` and `..` resolved (never above the drive root or the share), repeated and trailing
// backslashes dropped. Nothing when the result is still no protocol path, and for every relative or
// drive-relative text, so that none is ever read against the current folder of either side.
std::optional<std::wstring> ProtocolFormOf(std::wstring_view text);

} // namespace orv
