// Numbers as the file manager sends them: read leniently, never rejected.
#include "picker/numbers.h"

#include <gtest/gtest.h>

namespace
{

// Runs one table of texts through both readers and compares the 32-bit and 64-bit results. Reading
// skips leading blanks, takes an optional sign and stops at the first non-digit, with 0 when no
// digit was found. Too large a value stays at its width's maximum, so 4294967296 differs between
// the two.
TEST(Numbers, ReadLikeTheProtocolSays)
{
    struct Case
    {
        const char* text;
        uint32_t value32;
        uint64_t value64;
    } cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"0", 0, 0},
        {"42", 42, 42},
        {"  \t42", 42, 42},
        {"+7", 7, 7},
        {"-1", 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull},
        {"-", 0, 0},
        {"12ab34", 12, 12},
        {"007", 7, 7},
        {"4294967295", 4294967295u, 4294967295ull},
        {"4294967296", 0xFFFFFFFFu, 4294967296ull},
        {"18446744073709551615", 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull},
        {"18446744073709551616", 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull},
        {"-99999999999999999999", 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull},
        {"1 2", 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(orv::ReadNumber32(c.text), c.value32) << c.text;
        EXPECT_EQ(orv::ReadNumber64(c.text), c.value64) << c.text;
    }
    // The explicit length 4 keeps the NUL, the space and the 9 in the view.
    EXPECT_EQ(orv::ReadNumber32(std::string_view("5\0 9", 4)), 5u) << "a NUL ends the digits";
}

} // namespace
