// The pipe's wire format: fields, escapes, framing, number texts, and cutting a byte stream into lines.
// Platform-free; no I/O and no state beyond the receive buffer the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv
{

// Raw bytes per field, UTF-8 by convention but never checked; field 0 is the verb.
using PickerMessage = std::vector<std::string>;

std::string EscapeField(std::string_view field);
std::string UnescapeField(std::string_view escaped);

// One message, LF included.
std::string EncodeMessage(const PickerMessage& message);
// Batches are many messages in one buffer written at once.
void AppendMessage(std::string& batch, const PickerMessage& message);

// A line as returned by SplitMessages; always gives at least one field.
PickerMessage DecodeMessage(std::string_view line);

// A received line read in place: fields are views of their escaped bytes, unescaped only when read,
// so a message costs nothing per field until a verb asks for one. The line must outlive the view.
class MessageView
{
  public:
    explicit MessageView(std::string_view line) noexcept : line_(line) {}

    // The TABs plus one: an empty line is one empty field.
    std::size_t FieldCount() const noexcept;
    // Field n unescaped; empty when the message is shorter.
    std::string Field(std::size_t n) const;
    // Field n as it stands in the line; empty when the message is shorter.
    std::string_view EscapedField(std::size_t n) const noexcept;

    // The escaped fields from `first` on, one per call of Next, in order.
    class Cursor
    {
      public:
        [[nodiscard]] bool Next(std::string_view& escaped) noexcept;

      private:
        friend class MessageView;
        std::string_view rest_;
        bool done_ = false;
    };
    Cursor FieldsFrom(std::size_t first) const noexcept;

  private:
    std::string_view line_;
};

std::string HexText(std::uint32_t value);
std::string DecimalText(std::uint64_t value);

// Bytes received but not yet part of a complete line. Remembers how far they were already searched for
// LF, so a long message arriving in small reads costs time linear in its length.
class ReceiveBuffer
{
  public:
    void Append(std::string_view bytes);
    void Clear() noexcept;

    std::string_view Pending() const noexcept { return bytes_; }
    std::size_t Size() const noexcept { return bytes_.size(); }
    // Bytes at the front known to hold no LF.
    std::size_t Searched() const noexcept { return searched_; }

  private:
    friend std::vector<std::string> SplitMessages(ReceiveBuffer& buffer);

    std::string bytes_;
    std::size_t searched_ = 0;
};

// Takes every complete line off the front, LF removed, plus one CR before it on a non-empty line.
// Empty lines are kept. The incomplete tail stays for the next read.
std::vector<std::string> SplitMessages(ReceiveBuffer& buffer);

} // namespace orv
