// Wire codec: escaping, framing, number texts and line splitting.
#include "picker/codec.h"

#include <charconv>

namespace orv
{
namespace
{

void AppendEscaped(std::string& out, std::string_view field)
{
    for (char c : field)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
            break;
        }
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
    std::string out;
    out.reserve(field.size());
    AppendEscaped(out, field);
    return out;
}

std::string UnescapeField(std::string_view escaped)
{
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i)
    {
        char c = escaped[i];
        if (c == '\\' && i + 1 < escaped.size())
        {
            c = escaped[++i];
            if (c == 't')
                c = '\t';
            else if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
        }
        out += c;
    }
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
