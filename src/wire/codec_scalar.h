// The codec's byte kernels, one byte at a time: the reference for the vector kernels, and what runs
// where there are none (and on tails shorter than a vector block).
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace orv::kernels
{

// The letter after the backslash for the four escaped bytes; 0 for bytes that stand for themselves.
inline constexpr std::array<char, 256> kEscapeLetter = [] {
    std::array<char, 256> letters{};
    letters['\\'] = '\\';
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\r'] = 'r';
    return letters;
}();

// The byte a backslash and the given byte stand for: the three letters, or the byte itself.
inline constexpr std::array<char, 256> kUnescapedByte = [] {
    std::array<char, 256> bytes{};
    for (int i = 0; i < 256; ++i)
        bytes[std::size_t(i)] = char(i);
    bytes['t'] = '\t';
    bytes['n'] = '\n';
    bytes['r'] = '\r';
    return bytes;
}();

inline char EscapeLetter(char c)
{
    return kEscapeLetter[static_cast<unsigned char>(c)];
}

inline std::size_t CountEscapedScalar(const char* from, const char* end)
{
    std::size_t escapes = 0;
    for (; from < end; ++from)
        escapes += EscapeLetter(*from) != 0;
    return escapes;
}

inline std::size_t CountLineFeedsScalar(const char* from, const char* end)
{
    std::size_t count = 0;
    for (; from < end; ++from)
        count += *from == '\n';
    return count;
}

// Writes exactly the escaped bytes (input size plus one per escaped byte); returns the end.
inline char* EscapeScalar(char* to, const char* from, const char* end)
{
    while (from < end)
    {
        const char* run = from;
        while (from < end && EscapeLetter(*from) == 0)
            ++from;
        std::memcpy(to, run, std::size_t(from - run));
        to += from - run;
        if (from == end)
            break;
        *to++ = '\\';
        *to++ = EscapeLetter(*from++);
    }
    return to;
}

// Writes at most the input's size; a backslash at the very end stands for itself. Returns the end.
inline char* UnescapeScalar(char* to, const char* from, const char* end)
{
    while (from < end)
    {
        char c = *from++;
        if (c == '\\' && from < end)
            c = kUnescapedByte[static_cast<unsigned char>(*from++)];
        *to++ = c;
    }
    return to;
}

} // namespace orv::kernels
