// The codec's byte kernels on 16-byte SSE2 blocks (baseline on x86-64): the special bytes are found a
// block at a time and the runs between them moved as whole blocks, with stores that overlap and reach
// past the output's end. Tails shorter than the look-ahead go to the scalar kernels.
#pragma once

#include "wire/codec_scalar.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace orv::kernels
{

// Bytes past the end of the output that the vector kernels may overwrite: the buffer must have them.
inline constexpr std::size_t kSse2Overhang = 32;

inline __m128i Load16(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store16(char* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// 0xFF where the byte is one of the four escaped ones.
inline __m128i EscapedBytes(__m128i v)
{
    __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    __m128i tab = _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'));
    __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
    return _mm_or_si128(_mm_or_si128(backslash, tab), _mm_or_si128(lf, cr));
}

// Each byte turned by flipping the bits it differs from `to` in, where it equals `from`.
inline __m128i Flip(__m128i v, char from, char to)
{
    return _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(from)), _mm_set1_epi8(char(from ^ to)));
}

// The escape letters of a block of escaped bytes (a backslash stays one).
inline __m128i EscapeLetters(__m128i v)
{
    __m128i flips = _mm_or_si128(_mm_or_si128(Flip(v, '\t', 't'), Flip(v, '\n', 'n')), Flip(v, '\r', 'r'));
    return _mm_xor_si128(v, flips);
}

// The bytes that escape letters stand for: t, n and r turned back, anything else kept.
inline __m128i UnescapedBytes(__m128i v)
{
    __m128i flips = _mm_or_si128(_mm_or_si128(Flip(v, 't', '\t'), Flip(v, 'n', '\n')), Flip(v, 'r', '\r'));
    return _mm_xor_si128(v, flips);
}

// The whole blocks' count of the bytes `match` marks; `from` is left after the last whole block.
template <class Match> std::size_t CountBlocks(const char*& from, const char* end, Match match)
{
    std::size_t count = 0;
    while (end - from >= 16)
    {
        // Byte-wide counters, summed before any can pass 255.
        std::size_t blocks = std::size_t(end - from) / 16;
        if (blocks > 255)
            blocks = 255;
        __m128i counts = _mm_setzero_si128();
        for (; blocks > 0; --blocks, from += 16)
            counts = _mm_sub_epi8(counts, match(Load16(from)));
        __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += std::size_t(_mm_cvtsi128_si32(sums)) + std::size_t(_mm_extract_epi16(sums, 4));
    }
    return count;
}

inline std::size_t CountEscapedSse2(const char* from, const char* end)
{
    std::size_t escapes = CountBlocks(from, end, EscapedBytes);
    return escapes + CountEscapedScalar(from, end);
}

inline std::size_t CountLineFeedsSse2(const char* from, const char* end)
{
    std::size_t count =
        CountBlocks(from, end, [](__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')); });
    return count + CountLineFeedsScalar(from, end);
}

// As EscapeScalar, with kSse2Overhang writable bytes after the output.
inline char* EscapeSse2(char* to, const char* from, const char* end)
{
    const __m128i backslash = _mm_set1_epi8('\\');
    // After an escape the block's rest is loaded again from the byte after it: up to 31 bytes ahead.
    while (end - from >= 32)
    {
        __m128i v = Load16(from);
        unsigned mask = unsigned(_mm_movemask_epi8(EscapedBytes(v)));
        if (mask == 0)
        {
            Store16(to, v);
        }
        else if (mask == 0xFFFF)
        {
            __m128i letters = EscapeLetters(v);
            Store16(to, _mm_unpacklo_epi8(backslash, letters));
            Store16(to + 16, _mm_unpackhi_epi8(backslash, letters));
            to += 16;
        }
        else
        {
            // The block lands whole; each escape then shifts what follows it by one.
            Store16(to, v);
            do
            {
                unsigned i = unsigned(__builtin_ctz(mask));
                mask &= mask - 1;
                to[i] = '\\';
                to[i + 1] = EscapeLetter(from[i]);
                ++to;
                Store16(to + i + 1, Load16(from + i + 1));
            } while (mask != 0);
        }
        to += 16;
        from += 16;
    }
    return EscapeScalar(to, from, end);
}

// As UnescapeScalar, with kSse2Overhang writable bytes after the output.
inline char* UnescapeSse2(char* to, const char* from, const char* end)
{
    const __m128i backslash = _mm_set1_epi8('\\');
    // 1 when the block's first byte is the letter of a backslash that ended the block before.
    unsigned skip = 0;
    // Reloads after an escape start two bytes past it: up to 32 bytes ahead.
    while (end - from >= 33)
    {
        __m128i v = Load16(from);
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash))) & ~skip;
        if (skip == 0 && (mask & 0x5555) == 0x5555)
        {
            // Eight escapes: the letters are the odd bytes.
            __m128i letters = _mm_packus_epi16(_mm_srli_epi16(v, 8), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), UnescapedBytes(letters));
            to += 8;
            from += 16;
            continue;
        }
        // Source byte j of the block goes to out[j] until an escape pulls what follows back by one.
        char* out = to - skip;
        Store16(to, Load16(from + skip));
        unsigned nextSkip = 0;
        while (mask != 0)
        {
            unsigned i = unsigned(__builtin_ctz(mask));
            // The byte after a backslash is its letter, even when it is a backslash itself.
            mask &= ~(3u << i);
            out[i] = kUnescapedByte[static_cast<unsigned char>(from[i + 1])];
            --out;
            Store16(out + i + 2, Load16(from + i + 2));
            nextSkip = i == 15;
        }
        // An escape in the last byte wrote its letter from the next block, which then skips it.
        to = out + 16 + nextSkip;
        from += 16;
        skip = nextSkip;
    }
    return UnescapeScalar(to, from + skip, end);
}

} // namespace orv::kernels

#endif
