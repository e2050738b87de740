// The host's default extension as the extension a name gets, shared by the reference picker and the
// conformance command so that the check judges by the rule the picker follows (docs/protocol.md 6.4).
#pragma once

#include <string>
#include <string_view>

// Hosts pass whole patterns too (`*.ini;*.txt`): the text before the first `;`, without one leading
// `*.` or `.`, and without its dot. Empty (nothing to add) when what is left is empty, ends in a dot
// or a blank, or holds a character no name may hold.
std::wstring DefaultExtensionAsExtension(std::wstring_view text);
