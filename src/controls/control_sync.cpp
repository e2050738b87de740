// The control set as the picker sees it: always the whole set in one batch, never single changes.
#include "picker/codec_scalar.h"
#include "picker/pipe_channel.h"
#include "picker/utf.h"
#include "server/file_dialog.h"

#include <algorithm>
#include <charconv>

namespace orv
{

namespace
{

// Writes the batch through a pointer into room made ahead, a message at a time: no field list, numbers
// formatted in place, and ASCII texts, nearly every label, narrowed and escaped in one pass rather than
// converted by the platform and escaped after. Under Wine each string operation is a call into the C
// runtime, so the room grows in large steps and is cut to length once, at the end.
class BatchWriter
{
  public:
    explicit BatchWriter(std::string& batch) : batch_(batch), used_(batch.size()) {}

    // A message of at most eight number fields and texts of `textUnits` units in all.
    void Begin(std::string_view verb, std::size_t textUnits)
    {
        textUnitsLeft_ = textUnits;
        Ensure(kMessageRoom + 2 * textUnits);
        verb.copy(to_, verb.size());
        to_ += verb.size();
    }
    // Each field after the verb brings its tab.
    void Unsigned(uint32_t value)
    {
        *to_++ = '\t';
        to_ = std::to_chars(to_, to_ + kNumberRoom, value).ptr;
    }
    void Signed(uint32_t value)
    {
        *to_++ = '\t';
        to_ = std::to_chars(to_, to_ + kNumberRoom, int32_t(value)).ptr;
    }
    void Flag(bool set)
    {
        *to_++ = '\t';
        *to_++ = set ? '1' : '0';
    }
    void Item(DWORD item)
    {
        if (item == kNoItem)
            Signed(item);
        else
            Unsigned(item);
    }
    void Text(const std::wstring& text);
    void End() { *to_++ = '\n'; }
    void Finish()
    {
        if (to_ != nullptr)
            batch_.resize(Used());
    }

  private:
    static constexpr std::size_t kNumberRoom = 12;
    static constexpr std::size_t kMessageRoom = 8 + 8 * kNumberRoom + 2 * 2;

    std::size_t Used() const { return std::size_t(to_ - batch_.data()); }
    void Ensure(std::size_t bytes)
    {
        if (to_ == nullptr || std::size_t(batch_.data() + batch_.size() - to_) < bytes)
            Grow(bytes);
    }
    void Grow(std::size_t bytes);

    std::string& batch_;
    std::size_t used_;
    std::size_t textUnitsLeft_ = 0;
    char* to_ = nullptr;
};

void BatchWriter::Grow(std::size_t bytes)
{
    if (to_ != nullptr)
        used_ = Used();
    batch_.resize(std::max({batch_.capacity(), 2 * batch_.size(), used_ + bytes}));
    to_ = batch_.data() + used_;
}

void BatchWriter::Text(const std::wstring& text)
{
    *to_++ = '\t';
    char* start = to_;
    textUnitsLeft_ -= text.size();
    // While every unit is ASCII, at most two bytes a unit: within the room Begin made.
    for (wchar_t unit : text)
    {
        if (unit >= 0x80)
        {
            to_ = start;
            std::string field = EscapeField(ToUtf8(text));
            // UTF-8 can be longer: room for it and for the rest of the message.
            Ensure(field.size() + kMessageRoom + 2 * textUnitsLeft_);
            field.copy(to_, field.size());
            to_ += field.size();
            return;
        }
        char letter = kernels::EscapeLetter(char(unit));
        if (letter != 0)
        {
            *to_++ = '\\';
            *to_++ = letter;
        }
        else
        {
            *to_++ = char(unit);
        }
    }
}

// Room for the whole batch at once, so that building it copies nothing: a guess that holds for short
// texts; longer ones let the string grow as usual.
std::size_t BatchBytesGuess(const std::vector<CustomControl>& controls)
{
    std::size_t bytes = 32;
    for (const CustomControl& control : controls)
    {
        bytes += 48 + control.label.size() + control.text.size();
        for (const ControlItem& entry : control.items)
            bytes += 32 + entry.text.size();
    }
    return bytes;
}

} // namespace

// One message per control and item: ctl id kind state label text checked selected group prominent,
// then item control id state text for each of its items.
std::string FileDialog::ControlBatch() const
{
    std::string batch;
    batch.reserve(BatchBytesGuess(controls));
    batch.append("ctlreset\n");
    BatchWriter out(batch);
    for (const CustomControl& control : controls)
    {
        out.Begin("ctl", control.label.size() + control.text.size());
        out.Unsigned(control.id);
        out.Signed(uint32_t(control.kind));
        out.Signed(control.state);
        out.Text(control.label);
        out.Text(control.text);
        out.Flag(control.checkState != 0);
        out.Item(control.selectedItem);
        out.Signed(uint32_t(control.group));
        out.Flag(control.prominent != 0);
        out.End();
        for (const ControlItem& entry : control.items)
        {
            out.Begin("item", entry.text.size());
            out.Unsigned(control.id);
            out.Unsigned(entry.id);
            out.Signed(entry.state);
            out.Text(entry.text);
            out.End();
        }
    }
    out.Finish();
    batch.append("ctldone\n");
    return batch;
}

void FileDialog::SyncControls()
{
    if (!pickerActive || !channel)
        return;
    std::string batch = ControlBatch();
    channel->Write(batch);
    controlsDirty = false;
}

} // namespace orv
