// What a well-formed message from a file manager looks like: the framing of one line, and the fields
// of each verb the library takes from it.
#pragma once

#include "picker/codec.h"

#include <string>
#include <string_view>
#include <vector>

namespace conformance
{

// Problems of one raw line, the bytes before its LF: empty when it is well formed. `message` is its
// decoded form.
std::vector<std::string> CheckLine(std::string_view raw, orv::PickerMessage& message);

// A decimal text as the library writes them: digits only, no sign, no leading zero.
bool IsDecimal(std::string_view field);
// A control or item id: a decimal within 32 bits.
bool IsId(std::string_view field);
// X:\... or \\server\share...; the computer folder "::thispc" where allowed.
bool IsAbsolutePath(std::string_view field, bool computerFolderAllowed);

} // namespace conformance
