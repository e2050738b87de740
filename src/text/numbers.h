// Reading the numbers the file manager sends. Lenient by design: leading white space, an optional
// sign (a minus negates modulo the width), digits up to the first non-digit; no digits read as 0 and
// a value beyond the range as the largest value. Never fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv
{

uint32_t ReadNumber32(std::string_view field) noexcept;
uint64_t ReadNumber64(std::string_view field) noexcept;

// A control or item id: unsigned decimal digits within 32 bits and nothing else. Every 32-bit value
// is a valid id, so a text that names none (a sign, a value beyond the range, no digits) must not be
// read as one: false then, and `id` is left as it was.
[[nodiscard]] bool ReadId(std::string_view field, uint32_t& id) noexcept;

} // namespace orv
