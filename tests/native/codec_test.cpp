// Wire codec: encoding and decoding of fields, line splitting over arbitrary reads, number texts.
#include "wire/codec.h"
#include "wire/codec_sse2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace orv
{
namespace
{

using Lines = std::vector<std::string>;

// Checks the wire codec from single fields up to whole streams. On the wire a message is its
// escaped fields joined by TABs and ended by LF; escaping takes TAB, LF, CR and backslash out of
// the fields, so a reader can cut at LF, then at TABs, and unescape last. Tables compare encoding,
// decoding and the in-place view with literal bytes, and the stream tests feed ReceiveBuffer and
// SplitMessages the same bytes cut in different ways. The last part runs the escape kernels
// against the scalar ones on generated texts.
struct WireCase
{
    PickerMessage fields;
    std::string wire;
};

TEST(CodecTest, EncodesFieldsAndDecodesThemBack)
{
    // The s suffix keeps the bytes after a NUL, where a plain literal would be cut short. A
    // message of one empty field is an empty line, and three empty fields are two TABs.
    const WireCase cases[] = {
        {{"mode", "open"}, "mode\topen\n"},
        {{"path", "C:\\Users\\a"}, "path\tC:\\\\Users\\\\a\n"},
        {{"t", "a\tb", "c\nd", "e\rf"}, "t\ta\\tb\tc\\nd\te\\rf\n"},
        {{"a", ""}, "a\t\n"},
        {{"", "", ""}, "\t\t\n"},
        {{""}, "\n"},
        // Only four bytes are escaped: NUL, other controls, high bytes and the letters themselves pass.
        {{"x\0\x01\x7f\xff"s, "\\t"}, "x\0\x01\x7f\xff\t\\\\t\n"s},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(EncodeMessage(c.fields), c.wire);
        std::string_view line(c.wire);
        // DecodeMessage takes a line without its LF, the form in which SplitMessages hands lines
        // out.
        line.remove_suffix(1);
        EXPECT_EQ(DecodeMessage(line), c.fields) << c.wire;
    }
}

TEST(CodecTest, EscapeFieldAndUnescapeFieldAreInverse)
{
    // Holds a real LF and also a backslash followed by the letter n. The second must become two
    // backslashes and n, or it would come back as a line feed.
    const std::string field = "\\\t\n\r\\n plain \\";
    EXPECT_EQ(EscapeField(field), "\\\\\\t\\n\\r\\\\n plain \\\\");
    EXPECT_EQ(UnescapeField(EscapeField(field)), field);
}

// The view reads the same fields in place as DecodeMessage copies out.
PickerMessage ThroughView(std::string_view line)
{
    MessageView view(line);
    PickerMessage fields;
    MessageView::Cursor cursor = view.FieldsFrom(0);
    // The cursor gives slices that are still escaped, so they are unescaped here, while Field(i)
    // below returns the finished text. Both must agree.
    for (std::string_view escaped; cursor.Next(escaped);)
        fields.push_back(UnescapeField(escaped));
    EXPECT_EQ(fields.size(), view.FieldCount()) << line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(view.Field(i), fields[i]) << line;
    EXPECT_EQ(view.Field(fields.size()), "") << "a field the message does not have reads as empty";
    return fields;
}

// Used for decoding only, since such lines need not encode back to the same bytes.
struct DecodeCase
{
    std::string line;
    PickerMessage fields;
};

// Decoding has no failure result, so odd input needs a fixed meaning. A backslash before an
// unknown byte is dropped (\q gives q), one at the end of a field stays, and an empty line is one
// empty field, not none.
TEST(CodecTest, DecodesLinesNoEncoderWrites)
{
    const DecodeCase cases[] = {
        {"", {""}},
        {"\ta\t", {"", "a", ""}},
        {"a\t\tb", {"a", "", "b"}},
        {"\\q", {"q"}},
        {"\\\\t", {"\\t"}},
        {"a\\", {"a\\"}},
        {"\\", {"\\"}},
        // The line is cut at TABs first, so a backslash before one ends its field.
        {"a\\\tb", {"a\\", "b"}},
        {"x\ry\r", {"x\ry\r"}},
        {"\\\0"s, {"\0"s}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DecodeMessage(c.line), c.fields) << c.line;
        EXPECT_EQ(ThroughView(c.line), c.fields) << c.line;
    }
}

TEST(CodecTest, AppendMessageBuildsABatchAfterExistingBytes)
{
    std::string batch = "head\n";
    AppendMessage(batch, {"mode", "save"});
    AppendMessage(batch, {"name", "a\tb"});
    EXPECT_EQ(batch, "head\n" + EncodeMessage({"mode", "save"}) + EncodeMessage({"name", "a\tb"}));
}

struct SplitCase
{
    const char* name;
    std::vector<std::string> reads;
    // Needs one entry for each read, because the loop indexes it by the read's number; an entry is
    // empty when that read completes no line.
    std::vector<Lines> linesAfterEachRead;
    std::string tail;
};

TEST(CodecTest, SplitsLinesOutOfReads)
{
    const SplitCase cases[] = {
        {"message in two reads", {"rea", "dy\n"}, {{}, {"ready"}}, ""},
        {"two and a half", {"a\tb\nc\nha"}, {{"a\tb", "c"}}, "ha"},
        {"tail completed later", {"a\nb", "c\nd"}, {{"a"}, {"bc"}}, "d"},
        {"CR LF ending", {"x\r\n"}, {{"x"}}, ""},
        {"only one CR removed", {"x\r\r\n"}, {{"x\r"}}, ""},
        {"CR and LF in separate reads", {"x\r", "\n"}, {{}, {"x"}}, ""},
        {"CR inside a line", {"a\rb\n"}, {{"a\rb"}}, ""},
        {"empty lines kept", {"\n\n", "\r\n"}, {{"", ""}, {""}}, ""},
        {"unterminated CR stays", {"a\n\r"}, {{"a"}}, "\r"},
        {"nothing read", {""}, {{}}, ""},
    };
    for (const auto& c : cases)
    {
        ReceiveBuffer buffer;
        for (std::size_t i = 0; i < c.reads.size(); ++i)
        {
            buffer.Append(c.reads[i]);
            // SplitMessages takes finished lines out of the buffer, so each call returns just
            // those completed since the last. Reads of "a\nb" and "c\nd" give a, then bc, and
            // leave d.
            EXPECT_EQ(SplitMessages(buffer), c.linesAfterEachRead[i]) << c.name << ", read " << i;
        }
        EXPECT_EQ(buffer.Pending(), c.tail) << c.name;
    }
}

// A stream with every framing case the splitter has to get right.
const std::string kStream = "ready\nmode\topen\r\n\npath\tC:\\\\a\r\r\nx\ry\n\r\nlast\tpart";
// The splitter removes one CR before the LF and leaves escapes alone, so the path keeps its
// doubled backslash and one of its two CRs.
const Lines kStreamLines = {"ready", "mode\topen", "", "path\tC:\\\\a\r", "x\ry", ""};
const std::string kStreamTail = "last\tpart";

TEST(CodecTest, StreamSplitAtAnyPositionGivesTheSameLines)
{
    // Both ends are included, so the first or the second read can be empty. Some cuts fall between
    // a CR and its LF, where the CR must wait for the next read.
    for (std::size_t cut = 0; cut <= kStream.size(); ++cut)
    {
        ReceiveBuffer buffer;
        buffer.Append(std::string_view(kStream).substr(0, cut));
        Lines lines = SplitMessages(buffer);
        buffer.Append(std::string_view(kStream).substr(cut));
        Lines rest = SplitMessages(buffer);
        lines.insert(lines.end(), rest.begin(), rest.end());
        EXPECT_EQ(lines, kStreamLines) << "cut at " << cut;
        EXPECT_EQ(buffer.Pending(), kStreamTail) << "cut at " << cut;
    }
}

TEST(CodecTest, StreamReadByteByByteGivesTheSameLines)
{
    ReceiveBuffer buffer;
    Lines lines;
    for (char byte : kStream)
    {
        // The view points at the loop variable, which changes on the next turn, so this also
        // relies on Append copying the byte.
        buffer.Append(std::string_view(&byte, 1));
        Lines some = SplitMessages(buffer);
        lines.insert(lines.end(), some.begin(), some.end());
    }
    EXPECT_EQ(lines, kStreamLines);
    EXPECT_EQ(buffer.Pending(), kStreamTail);
}

TEST(CodecTest, SplitSearchesEachByteOnce)
{
    ReceiveBuffer buffer;
    buffer.Append("done\npart");
    ASSERT_EQ(SplitMessages(buffer), Lines{"done"});
    // Counted from the start of what is still pending: done has left the buffer, and the 4 bytes
    // of part have been searched.
    EXPECT_EQ(buffer.Searched(), 4u);

    // A long message in small reads: the searched front grows with every read, never falls back.
    const std::string piece(100, 'x');
    for (int i = 1; i <= 1000; ++i)
    {
        buffer.Append(piece);
        // Before the split only the new piece is unsearched. Starting over on every read would
        // make the total work grow with the square of the message length.
        ASSERT_EQ(buffer.Searched(), buffer.Size() - piece.size());
        ASSERT_TRUE(SplitMessages(buffer).empty());
        ASSERT_EQ(buffer.Searched(), buffer.Size());
        // The 4 bytes of part stay in front, so the last round ends at 100004 bytes.
        ASSERT_EQ(buffer.Size(), 4u + 100u * i);
    }

    buffer.Append("\nnext");
    EXPECT_EQ(SplitMessages(buffer), Lines{"part" + std::string(100000, 'x')});
    EXPECT_EQ(buffer.Pending(), "next");
    EXPECT_EQ(buffer.Searched(), 4u);

    buffer.Clear();
    // Both counts must go back to zero together; a searched count left over would lie past the end
    // of the emptied buffer.
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Searched(), 0u);
    buffer.Append("again\n");
    EXPECT_EQ(SplitMessages(buffer), Lines{"again"});
}

TEST(CodecTest, NumberTexts)
{
    // Lower-case digits without prefix or leading zeros, but zero itself still gives one digit.
    const std::pair<std::uint32_t, const char*> hex[] = {
        {0, "0"}, {0x880A, "880a"}, {0x10, "10"}, {0xABCDEF01, "abcdef01"}, {0xFFFFFFFF, "ffffffff"}};
    for (const auto& [value, text] : hex)
        EXPECT_EQ(HexText(value), text);

    // 0x1A2 is 256 + 160 + 2 = 418. The largest value has 20 digits, the longest text there can
    // be.
    const std::pair<std::uint64_t, const char*> decimal[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {0x1A2, "418"}, {UINT64_MAX, "18446744073709551615"}};
    for (const auto& [value, text] : decimal)
        EXPECT_EQ(DecimalText(value), text);
}

// The vector kernels against the scalar ones, on exactly sized buffers so that the sanitizers see any
// read past the input or write past the allowed overhang. Specials sit at every position of the first
// blocks, so every block edge, tail length and escape straddling two blocks is met.
std::vector<std::string> KernelInputs()
{
    const std::string specials[] = {"\\", "\t", "\n", "\r", "\\\\", "\\t", "\\n", "\\r", "\\x", "\r\n"};
    std::vector<std::string> inputs;
    // SSE2 registers hold 16 bytes, so lengths up to 80 cover five full blocks and every tail
    // length.
    for (std::size_t size = 0; size <= 80; ++size)
    {
        inputs.push_back(std::string(size, 'a'));
        inputs.push_back(std::string(size, '\\'));
        inputs.push_back(std::string(size, '\t'));
        for (std::size_t at = 0; at < size; ++at)
        {
            for (const std::string& special : specials)
            {
                std::string text(size, 'p');
                // The special is clipped to keep the text at its size: with size 5 and position 4,
                // a backslash and t shrink to a lone backslash at the end.
                text.replace(at, std::min(special.size(), size - at), special.substr(0, size - at));
                inputs.push_back(text);
            }
        }
    }
    // Dense mixes: escape pairs in and out of step with the blocks, and pseudo-random texts.
    std::string pairs;
    for (int i = 0; i < 40; ++i)
        pairs += i % 5 == 0 ? "\\\\" : "\\t";
    // An odd shift puts an escape pair across a block edge. With a shift of 1 one pair starts at
    // byte 15, so its second byte falls in the next 16-byte block.
    for (std::size_t shift = 0; shift < 3; ++shift)
        inputs.push_back(std::string(shift, 'q') + pairs + pairs);
    const char alphabet[] = {'a', '\\', '\t', '\n', '\r', 't', 'n', 'r'};
    // The fixed start value gives the same texts on every run, so a failure can be repeated.
    // Unsigned overflow in the step below is defined and wraps.
    unsigned state = 1;
    for (int n = 0; n < 3000; ++n)
    {
        std::string text;
        for (std::size_t size = n % 200; text.size() < size;)
        {
            state = state * 1103515245u + 12345u;
            // Every third text draws only from the first two letters, a and backslash, which makes
            // long runs of backslashes. The upper bits are used because the low bits of such a
            // generator repeat quickly.
            text += alphabet[(state >> 16) % (n % 3 == 0 ? 2 : 8)];
        }
        inputs.push_back(text);
    }
    return inputs;
}

using Kernel = char* (*)(char*, const char*, const char*);

// Runs a kernel on a copy of `text` in a buffer of its exact size into one of `room` bytes.
std::string RunKernel(Kernel kernel, const std::string& text, std::size_t room)
{
    // A std::string keeps a terminator after its text, which would hide a read one byte too far;
    // the vector ends exactly with the input.
    std::vector<char> in(text.begin(), text.end());
    std::vector<char> out(room);
    char* end = kernel(out.data(), in.data(), in.data() + in.size());
    EXPECT_LE(end - out.data(), std::ptrdiff_t(room));
    // Only the bytes up to the returned end are the result; what a kernel wrote beyond it within
    // the room is dropped.
    return std::string(out.data(), end);
}

TEST(CodecKernelTest, VectorKernelsMatchTheScalarOnes)
{
    for (const std::string& text : KernelInputs())
    {
        const char* begin = text.data();
        const char* end = begin + text.size();
        // Each escaped byte grows by one, so this count is also the extra output room: "a\tb" has
        // 3 bytes and 1 escape, and needs 4.
        std::size_t escapes = kernels::CountEscapedScalar(begin, end);
        std::string escaped = RunKernel(kernels::EscapeScalar, text, text.size() + escapes);
        // Unescaping never lengthens a text, so the input's size is enough room.
        std::string unescaped = RunKernel(kernels::UnescapeScalar, text, text.size());
        ASSERT_EQ(escaped.size(), text.size() + escapes);
        // What the public functions give, whichever kernels they use.
        ASSERT_EQ(EscapeField(text), escaped) << text;
        ASSERT_EQ(UnescapeField(text), unescaped) << text;
        ASSERT_EQ(UnescapeField(escaped), text) << text;
#if defined(__SSE2__)
        ASSERT_EQ(kernels::CountEscapedSse2(begin, end), escapes) << text;
        // The vector kernels may write past the end of their result by up to this many bytes, so
        // callers must provide the extra room. The scalar kernels above get none.
        std::size_t room = kernels::kSse2Overhang;
        ASSERT_EQ(RunKernel(kernels::EscapeSse2, text, escaped.size() + room), escaped) << text;
        ASSERT_EQ(RunKernel(kernels::UnescapeSse2, text, text.size() + room), unescaped) << text;
        // Runs on properly escaped text as well, since the raw inputs also hold stray backslashes,
        // and must give back the original.
        ASSERT_EQ(RunKernel(kernels::UnescapeSse2, escaped, escaped.size() + room), text) << text;
#endif
    }
}

} // namespace
} // namespace orv
