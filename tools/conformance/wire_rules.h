// What a well-formed message from a file manager looks like: the framing of one line, and the fields
// of each verb the library takes from it.
#pragma once

#include "wire/codec.h"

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
// A path the library accepts in "ok", "sel", "folder" and "overwrite": judged by the library's own
// rule, so a file manager that passes is never refused for its paths.
bool IsPickerPath(std::string_view field);
// A control or item id: a decimal within 32 bits.
bool IsId(std::string_view field);

} // namespace conformance
