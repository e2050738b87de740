/*
 * Parses decimal text in two ways: one template serves both widths and tolerates stray text, while
 * the id reader checks every character and refuses the whole field.
 */
#include "text/numbers.h"

#include <limits>

namespace orv
{

namespace
{

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <class Unsigned> Unsigned ReadNumber(std::string_view field) noexcept
{
    constexpr Unsigned kMax = std::numeric_limits<Unsigned>::max();
    size_t i = 0;
    while (i < field.size() && IsSpace(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    Unsigned value = 0;
    bool overflow = false;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    {
        Unsigned digit = Unsigned(field[i] - '0');
        // Tested before multiplying, so the value cannot wrap: in 32 bits, after 429496729 a 5
        // still fits, a 6 does not.
        if (value > (kMax - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    // Overflow wins over the sign: a minus before too many digits still gives the maximum.
    if (overflow)
        return kMax;
    return negative ? Unsigned(Unsigned(0) - value) : value;
}

} // namespace

uint32_t ReadNumber32(std::string_view field) noexcept
{
    return ReadNumber<uint32_t>(field);
}

uint64_t ReadNumber64(std::string_view field) noexcept
{
    return ReadNumber<uint64_t>(field);
}

bool ReadId(std::string_view field, uint32_t& id) noexcept
{
    if (field.empty())
        return false;
    uint64_t value = 0;
    for (char c : field)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
        // Checking after each digit keeps the 64-bit sum from wrapping, however long the field;
        // leading zeros pass.
        if (value > 0xFFFFFFFFu)
            return false;
    }
    id = uint32_t(value);
    return true;
}

} // namespace orv
