// Wire codec: escaping, framing, number texts and line splitting.
#include "wire/codec.h"

#include "wire/codec_sse2.h"

#include <charconv>
#include <cstring>

namespace orv
{
namespace
{

#if defined(__SSE2__)
// The vector kernels may store this far past their output, so both callers below enlarge the
// buffer first and cut it afterwards.
constexpr std::size_t kOverhang = kernels::kSse2Overhang;
constexpr auto CountLineFeeds = kernels::CountLineFeedsSse2;
constexpr auto CountEscaped = kernels::CountEscapedSse2;
constexpr auto EscapeBytes = kernels::EscapeSse2;
constexpr auto UnescapeBytes = kernels::UnescapeSse2;
#else
constexpr std::size_t kOverhang = 0;
constexpr auto CountLineFeeds = kernels::CountLineFeedsScalar;
constexpr auto CountEscaped = kernels::CountEscapedScalar;
constexpr auto EscapeBytes = kernels::EscapeScalar;
constexpr auto UnescapeBytes = kernels::UnescapeScalar;
#endif

// Sized once: most fields have nothing to escape and are appended whole.
void AppendEscaped(std::string& out, std::string_view field)
{
    const char* end = field.data() + field.size();
    std::size_t escapes = CountEscaped(field.data(), end);
    if (escapes == 0)
    {
        out.append(field);
        return;
    }
    std::size_t at = out.size();
    std::size_t size = at + field.size() + escapes;
    // For `a`, TAB, `b` appended to an empty text, one escape makes size 4; the buffer grows to 4
    // + kOverhang, then shrinks to 4.
    out.resize(size + kOverhang);
    EscapeBytes(out.data() + at, field.data(), end);
    out.resize(size);
}

template <class Value> std::string NumberText(Value value, int base)
{
    // The largest 64-bit value has 20 decimal digits, so to_chars can't run out of room and its
    // error code is not checked.
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof(digits), value, base);
    return std::string(digits, result.ptr);
}

} // namespace

std::string EscapeField(std::string_view field)
{
    // Sized by AppendEscaped itself, once.
    std::string out;
    AppendEscaped(out, field);
    return out;
}

std::string UnescapeField(std::string_view escaped)
{
    // The empty test comes first because an empty view may hold a null pointer, which memchr must
    // not get.
    if (escaped.empty() || std::memchr(escaped.data(), '\\', escaped.size()) == nullptr)
        return std::string(escaped);
    // Never longer than its escaped form (plus the kernels' overhang): written in place, then cut.
    std::string out(escaped.size() + kOverhang, '\0');
    char* end = UnescapeBytes(out.data(), escaped.data(), escaped.data() + escaped.size());
    out.resize(std::size_t(end - out.data()));
    return out;
}

std::string EncodeMessage(const PickerMessage& message)
{
    std::string out;
    AppendMessage(out, message);
    return out;
}

// Escaping leaves no raw TAB or LF inside a field, so those bytes can only be separators. A
// message with no fields becomes a lone LF, which reads back as one empty field.
void AppendMessage(std::string& batch, const PickerMessage& message)
{
    for (std::size_t i = 0; i < message.size(); ++i)
    {
        if (i > 0)
            batch += '\t';
        AppendEscaped(batch, message[i]);
    }
    batch += '\n';
}

// Cuts at raw TABs before unescaping; the other order would turn an escaped TAB into a false
// separator.
PickerMessage DecodeMessage(std::string_view line)
{
    PickerMessage fields;
    for (;;)
    {
        std::size_t tab = line.find('\t');
        fields.push_back(UnescapeField(line.substr(0, tab)));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

std::size_t MessageView::FieldCount() const noexcept
{
    std::size_t count = 1;
    const char* end = line_.data() + line_.size();
    // The loop's own increment steps over the TAB just found. After a trailing TAB that reaches
    // the end, with the empty last field already counted.
    for (const char* at = line_.data(); at != end; ++at)
    {
        at = static_cast<const char*>(std::memchr(at, '\t', std::size_t(end - at)));
        if (!at)
            break;
        ++count;
    }
    return count;
}

std::string MessageView::Field(std::size_t n) const
{
    return UnescapeField(EscapedField(n));
}

std::string_view MessageView::EscapedField(std::size_t n) const noexcept
{
    Cursor cursor = FieldsFrom(n);
    std::string_view field;
    // A missing field and an empty one look the same to the caller; FieldCount tells them apart.
    return cursor.Next(field) ? field : std::string_view();
}

MessageView::Cursor MessageView::FieldsFrom(std::size_t first) const noexcept
{
    Cursor cursor;
    cursor.rest_ = line_;
    std::string_view skipped;
    // If the line has fewer fields than `first`, the cursor is left done and its next call gives
    // false.
    for (std::size_t i = 0; i < first && cursor.Next(skipped); ++i)
    {
    }
    return cursor;
}

bool MessageView::Cursor::Next(std::string_view& escaped) noexcept
{
    // An empty rest is not the end: `a` and a TAB give `a`, then an empty field, then false. Only
    // this flag tells the last two apart.
    if (done_)
        return false;
    std::size_t tab = rest_.find('\t');
    escaped = rest_.substr(0, tab);
    if (tab == std::string_view::npos)
        done_ = true;
    else
        rest_.remove_prefix(tab + 1);
    return true;
}

std::string HexText(std::uint32_t value)
{
    // Lower case, without prefix or padding: 255 gives `ff`.
    return NumberText(value, 16);
}

std::string DecimalText(std::uint64_t value)
{
    return NumberText(value, 10);
}

void ReceiveBuffer::Append(std::string_view bytes)
{
    bytes_.append(bytes);
}

void ReceiveBuffer::Clear() noexcept
{
    bytes_.clear();
    // Must go back to 0 with the bytes, or the next search would start too far in and miss an LF.
    searched_ = 0;
}

std::vector<std::string> SplitMessages(ReceiveBuffer& buffer)
{
    std::string& bytes = buffer.bytes_;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Everything before `searched_` is LF-free and belongs to the line that starts at 0.
    std::size_t lf = bytes.find('\n', buffer.searched_);
    if (lf == std::string::npos)
    {
        // The next call searches only what is appended after this point.
        buffer.searched_ = bytes.size();
        return lines;
    }
    // Counted first, so that the lines are placed once rather than moved as the list grows.
    lines.reserve(CountLineFeeds(bytes.data() + lf, bytes.data() + bytes.size()));
    while (lf != std::string::npos)
    {
        std::size_t end = lf;
        // The bound keeps an empty line from looking at the byte before its start. Just one CR
        // goes: `a`, CR, CR, LF gives `a` and one CR.
        if (end > start && bytes[end - 1] == '\r')
            --end;
        lines.emplace_back(bytes, start, end - start);
        start = lf + 1;
        lf = bytes.find('\n', start);
    }
    // The tail lies after the last LF, so it was appended since the last call: moving it is linear too.
    bytes.erase(0, start);
    // The loop ended because the tail has no LF, so all of it counts as searched: `ab`, LF, `cd`
    // returns `ab` and leaves `cd` with 2 searched.
    buffer.searched_ = bytes.size();
    return lines;
}

} // namespace orv
