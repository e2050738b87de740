// The number of the picker protocol that this library speaks, sent first in every request; a file
// manager may answer with its own in "ready". It rises only when a message's meaning changes: a new
// message or a further field is ignored by an older peer and needs no new number.
#pragma once

namespace orv
{

constexpr unsigned kProtocolVersion = 2;

} // namespace orv
