// UTF-8 and UTF-16 conversion through the platform, in pieces that each fit its int lengths.
#include "text/utf.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace orv
{
namespace
{

// A UTF-16 unit becomes at most 3 bytes, so the output of a piece also fits in an int.
constexpr std::size_t kMaxWidePiece = std::size_t(1) << 28;
constexpr std::size_t kMaxBytePiece = std::size_t(1) << 30;

bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Cutting here must not change the result: never inside a surrogate pair.
bool IsCut(std::wstring_view text, std::size_t at)
{
    return at == 0 || at >= text.size() || !(IsHighSurrogate(text[at - 1]) && IsLowSurrogate(text[at]));
}

bool IsContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Cutting here must not change the result: before a byte that starts a sequence, or before a
// continuation byte too far from any lead byte to belong to its sequence.
bool IsCut(std::string_view bytes, std::size_t at)
{
    if (at == 0 || at >= bytes.size() || !IsContinuation(bytes[at]))
        return true;
    for (std::size_t back = 1; back <= 3 && back <= at; ++back)
    {
        if (!IsContinuation(bytes[at - back]))
            return false;
    }
    return true;
}

// End of the piece starting at `start`: as long as allowed, shortened to a cut, or lengthened past
// a character longer than the whole allowance.
template <class Text> std::size_t PieceEnd(Text text, std::size_t start, std::size_t maxPiece)
{
    std::size_t end = start + std::min(std::max<std::size_t>(maxPiece, 1), text.size() - start);
    for (std::size_t at = end; at > start; --at)
    {
        if (IsCut(text, at))
            return at;
    }
    while (!IsCut(text, end))
        ++end;
    return end;
}

[[noreturn]] void ConversionFailed()
{
    throw std::runtime_error("text conversion failed");
}

} // namespace

namespace detail
{

std::string ToUtf8(std::wstring_view text, std::size_t maxPiece)
{
    std::string out;
    for (std::size_t start = 0; start < text.size();)
    {
        std::size_t end = PieceEnd(text, start, maxPiece);
        int units = int(end - start);
        int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data() + start, units, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0)
            ConversionFailed();
        std::size_t used = out.size();
        out.resize(used + std::size_t(bytes));
        if (WideCharToMultiByte(CP_UTF8, 0, text.data() + start, units, out.data() + used, bytes, nullptr,
                                nullptr) != bytes)
            ConversionFailed();
        start = end;
    }
    return out;
}

std::wstring ToUtf16(std::string_view bytes, std::size_t maxPiece)
{
    std::wstring out;
    for (std::size_t start = 0; start < bytes.size();)
    {
        std::size_t end = PieceEnd(bytes, start, maxPiece);
        int count = int(end - start);
        int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, count, nullptr, 0);
        if (units <= 0)
            ConversionFailed();
        std::size_t used = out.size();
        out.resize(used + std::size_t(units));
        if (MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, count, out.data() + used, units) != units)
            ConversionFailed();
        start = end;
    }
    return out;
}

} // namespace detail

std::string ToUtf8(std::wstring_view text)
{
    return detail::ToUtf8(text, kMaxWidePiece);
}

std::wstring ToUtf16(std::string_view bytes)
{
    return detail::ToUtf16(bytes, kMaxBytePiece);
}

bool IsWellFormedUtf8(std::string_view bytes) noexcept
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next >> 6) != 0x2)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong =
            (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace orv
