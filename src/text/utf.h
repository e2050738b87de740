// Conversion between the dialog's UTF-16 texts and the wire's UTF-8 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv
{

// Embedded NULs are converted; ill-formed input gives U+FFFD instead of failing.
std::string ToUtf8(std::wstring_view text);
std::wstring ToUtf16(std::string_view bytes);

// Whether the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong form,
// no surrogate and nothing beyond U+10FFFF.
bool IsWellFormedUtf8(std::string_view bytes) noexcept;

namespace detail
{
// The platform converts at most INT_MAX units per call; longer texts go in pieces cut between
// characters. Tests pass a small piece size to exercise the cuts.
std::string ToUtf8(std::wstring_view text, std::size_t maxPiece);
std::wstring ToUtf16(std::string_view bytes, std::size_t maxPiece);
} // namespace detail

} // namespace orv
