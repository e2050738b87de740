// Numbers as the file manager sends them: read leniently, never rejected; ids alone are read strictly,
// since every 32-bit value is one.
#include "text/numbers.h"

#include <gtest/gtest.h>

namespace
{

// Leading blanks and a sign are skipped, digits count up to the first other character, and no
// digits give 0: "12ab34" reads as 12. Too large a value stops at the type's maximum, so
// 4294967296 gives 0xFFFFFFFF in 32 bits but stays exact in 64.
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
    // The explicit length 4 carries the NUL and the 9 behind it into the view; a plain C string
    // would end at the NUL and test nothing new.
    EXPECT_EQ(orv::ReadNumber32(std::string_view("5\0 9", 4)), 5u) << "a NUL ends the digits";
}

// The value decides, not the number of digits: 4294967295 with ten leading zeros still fits.
// Signs, blanks and trailing letters, which the lenient readers accept, are refused here.
TEST(Numbers, AnIdIsAnUnsignedDecimalWithin32BitsAndNothingElse)
{
    struct Case
    {
        const char* text;
        bool read;
        uint32_t id;
    } cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"007", true, 7},
        {"2147483648", true, 0x80000000u},
        {"4294967293", true, 0xFFFFFFFDu},
        {"4294967295", true, 0xFFFFFFFFu},
        {"00000000004294967295", true, 0xFFFFFFFFu},
        {"4294967296", false},
        {"99999999999999999999999", false},
        {"-1", false},
        {"-0", false},
        {"+1", false},
        {" 1", false},
        {"1 ", false},
        {"12ab", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        // No row expects 1234, so the value shows both that a refusal leaves the output alone and
        // that a success really stores.
        uint32_t id = 1234;
        EXPECT_EQ(orv::ReadId(c.text, id), c.read) << c.text;
        EXPECT_EQ(id, c.read ? c.id : 1234u) << c.text;
    }
}

} // namespace
