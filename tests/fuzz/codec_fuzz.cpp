// Fuzzes the wire codec: encoded fields decode to themselves, the kernels in use give what the scalar
// ones give, and the lines split out of a stream do not depend on how the stream was cut into reads.
#include "wire/codec.h"
#include "wire/codec_scalar.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Any bytes, escaped or not: stray backslashes, a backslash at the end, escapes across block edges.
void CheckAgainstScalarKernels(const std::string& text)
{
    const char* end = text.data() + text.size();
    std::string escaped(text.size() + orv::kernels::CountEscapedScalar(text.data(), end), '\0');
    orv::kernels::EscapeScalar(escaped.data(), text.data(), end);
    Check(orv::EscapeField(text) == escaped);
    std::string unescaped(text.size(), '\0');
    unescaped.resize(
        std::size_t(orv::kernels::UnescapeScalar(unescaped.data(), text.data(), end) - unescaped.data()));
    Check(orv::UnescapeField(text) == unescaped);
}

// The view reads in place what DecodeMessage copies out.
void CheckView(std::string_view line, const orv::PickerMessage& fields)
{
    orv::MessageView view(line);
    Check(view.FieldCount() == fields.size());
    orv::MessageView::Cursor cursor = view.FieldsFrom(1);
    std::size_t i = 1;
    for (std::string_view escaped; cursor.Next(escaped); ++i)
        Check(i < fields.size() && orv::UnescapeField(escaped) == fields[i] && view.Field(i) == fields[i]);
    Check(i == std::max<std::size_t>(fields.size(), 1) && view.Field(fields.size()).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);

    std::vector<orv::PickerMessage> messages(input.ConsumeIntegralInRange<std::size_t>(0, 4));
    std::string stream;
    for (auto& message : messages)
    {
        message.resize(input.ConsumeIntegralInRange<std::size_t>(1, 6));
        for (auto& field : message)
        {
            // Long enough for several vector blocks.
            field = input.ConsumeRandomLengthString(160);
            CheckAgainstScalarKernels(field);
        }
        std::string wire = orv::EncodeMessage(message);
        Check(wire.find('\n') == wire.size() - 1 && wire.find('\r') == std::string::npos);
        std::string_view line = std::string_view(wire).substr(0, wire.size() - 1);
        Check(orv::DecodeMessage(line) == message);
        CheckView(line, message);
        orv::AppendMessage(stream, message);
    }
    // Raw bytes after the batch bring CRs, stray backslashes and unterminated tails.
    std::string raw = input.ConsumeRandomLengthString(256);
    CheckAgainstScalarKernels(raw);
    stream += raw;

    orv::ReceiveBuffer whole;
    whole.Append(stream);
    std::vector<std::string> wholeLines = orv::SplitMessages(whole);
    Check(whole.Searched() == whole.Size() && whole.Pending().find('\n') == std::string_view::npos);
    Check(wholeLines.size() >= messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        Check(orv::DecodeMessage(wholeLines[i]) == messages[i]);
    for (const std::string& line : wholeLines)
        CheckView(line, orv::DecodeMessage(line));

    orv::ReceiveBuffer chunked;
    std::vector<std::string> chunkedLines;
    for (std::size_t at = 0; at < stream.size();)
    {
        std::size_t length = input.ConsumeIntegralInRange<std::size_t>(1, 32);
        chunked.Append(std::string_view(stream).substr(at, length));
        at += length;
        for (auto& line : orv::SplitMessages(chunked))
            chunkedLines.push_back(std::move(line));
        Check(chunked.Searched() == chunked.Size());
    }
    Check(chunkedLines == wholeLines && chunked.Pending() == whole.Pending());
    return 0;
}
