// UTF-16 and UTF-8 conversion through the platform, including texts converted in several pieces.
#include "text/utf.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace orv
{
namespace
{

struct TextCase
{
    const char* name;
    std::wstring wide;
    std::string bytes;
};

// Well-formed texts: each converts to the other exactly.
const TextCase kRoundTrips[] = {
    {"empty", L"", ""},
    {"ASCII", L"C:\\Users\\a", "C:\\Users\\a"},
    {"embedded NUL", L"a\0b"s, "a\0b"s},
    {"only NUL", L"\0"s, "\0"s},
    {"two bytes", L"caf\u00e9", "caf\xc3\xa9"},
    {"three bytes", L"\u4e2d\u6587", "\xe4\xb8\xad\xe6\x96\x87"},
    {"surrogate pair", L"x\xd83d\xde00y", "x\xf0\x9f\x98\x80y"},
    {"mixed", L"\xd83d\xde00\u00e9z\u4e2d\xd83d\xde00",
     "\xf0\x9f\x98\x80\xc3\xa9z\xe4\xb8\xad\xf0\x9f\x98\x80"},
};

TEST(UtfTest, WellFormedTextsConvertBothWays)
{
    for (const auto& c : kRoundTrips)
    {
        EXPECT_EQ(ToUtf8(c.wide), c.bytes) << c.name;
        EXPECT_EQ(ToUtf16(c.bytes), c.wide) << c.name;
    }
}

TEST(UtfTest, LoneSurrogatesBecomeReplacementCharacters)
{
    EXPECT_EQ(ToUtf8(L"a\xd800z"), "a\xef\xbf\xbdz");
    EXPECT_EQ(ToUtf8(L"\xdc00"), "\xef\xbf\xbd");
    EXPECT_EQ(ToUtf8(L"a\xd800"), "a\xef\xbf\xbd");
}

TEST(UtfTest, IllFormedBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(ToUtf16("a\xffz"), L"a\xfffdz");
    EXPECT_EQ(ToUtf16("\x80"), L"\xfffd");
    EXPECT_EQ(ToUtf16("a\xc3"), L"a\xfffd");
}

// Cutting a text into pieces must never split a character, whatever the piece size.
TEST(UtfTest, PiecewiseConversionMatchesWholeConversion)
{
    std::wstring wide;
    std::string bytes;
    for (const auto& c : kRoundTrips)
    {
        wide += c.wide;
        bytes += c.bytes;
    }
    // Ill-formed input converts the same in pieces as in one call.
    const std::wstring badWide = wide + L"\xd800z\xdc00\xd800";
    const std::string badBytes = bytes + "\xc3\xe4\xb8z\x80\x80\x80\x80\x80\xf0\x9f\x98\xff";
    const std::wstring badBytesWhole = ToUtf16(badBytes);
    const std::string badWideWhole = ToUtf8(badWide);
    for (std::size_t piece = 1; piece <= 8; ++piece)
    {
        EXPECT_EQ(detail::ToUtf8(wide, piece), bytes) << "piece " << piece;
        EXPECT_EQ(detail::ToUtf16(bytes, piece), wide) << "piece " << piece;
        EXPECT_EQ(detail::ToUtf8(badWide, piece), badWideWhole) << "piece " << piece;
        EXPECT_EQ(detail::ToUtf16(badBytes, piece), badBytesWhole) << "piece " << piece;
    }
}

} // namespace
} // namespace orv
