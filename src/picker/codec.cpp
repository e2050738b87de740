// Wire codec: escaping, framing, number texts and line splitting.
#include "picker/codec.h"

#include <array>
#include <charconv>
#include <cstring>

namespace orv
{
namespace
{

// The letter after the backslash for the four escaped bytes; 0 for bytes that stand for themselves.
constexpr std::array<char, 256> kEscapeLetter = []
{
    std::array<char, 256> letters{};
    letters['\\'] = '\\';
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\r'] = 'r';
    return letters;
}();

char EscapeLetter(char c)
{
    return kEscapeLetter[static_cast<unsigned char>(c)];
}

// Sized once, then the runs between escaped bytes are copied whole: most fields have none at all.
void AppendEscaped(std::string& out, std::string_view field)
{
    std::size_t escapes = 0;
    for (char c : field)
        escapes += (c == '\\') + (c == '\t') + (c == '\n') + (c == '\r');
    if (escapes == 0)
    {
        out.append(field);
        return;
    }
    std::size_t at = out.size();
    out.resize(at + field.size() + escapes);
    char* to = out.data() + at;
    const char* from = field.data();
    const char* end = from + field.size();
    while (from < end)
    {
        const char* run = from;
        while (from < end && EscapeLetter(*from) == 0)
            ++from;
        if (from != run)
        {
            std::memcpy(to, run, std::size_t(from - run));
            to += from - run;
        }
        if (from == end)
            break;
        *to++ = '\\';
        *to++ = EscapeLetter(*from++);
    }
}

template <class Value> std::string NumberText(Value value, int base)
{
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
    if (std::memchr(escaped.data(), '\\', escaped.size()) == nullptr)
        return std::string(escaped);
    // Never longer than its escaped form: written through a pointer, then cut to length.
    std::string out(escaped.size(), '\0');
    char* to = out.data();
    const char* from = escaped.data();
    const char* end = from + escaped.size();
    while (from < end)
    {
        char c = *from++;
        if (c == '\\' && from < end)
        {
            c = *from++;
            if (c == 't')
                c = '\t';
            else if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
        }
        *to++ = c;
    }
    out.resize(std::size_t(to - out.data()));
    return out;
}

std::string EncodeMessage(const PickerMessage& message)
{
    std::string out;
    AppendMessage(out, message);
    return out;
}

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

std::string HexText(std::uint32_t value)
{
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
    searched_ = 0;
}

std::vector<std::string> SplitMessages(ReceiveBuffer& buffer)
{
    std::string& bytes = buffer.bytes_;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Everything before `searched_` is LF-free and belongs to the line that starts at 0.
    std::size_t lf = bytes.find('\n', buffer.searched_);
    while (lf != std::string::npos)
    {
        std::size_t end = lf;
        if (end > start && bytes[end - 1] == '\r')
            --end;
        lines.emplace_back(bytes, start, end - start);
        start = lf + 1;
        lf = bytes.find('\n', start);
    }
    // The tail lies after the last LF, so it was appended since the last call: moving it is linear too.
    bytes.erase(0, start);
    buffer.searched_ = bytes.size();
    return lines;
}

} // namespace orv
