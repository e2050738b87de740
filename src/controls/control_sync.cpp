// The control set as the picker sees it: always the whole set in one batch, never single changes.
#include "picker/codec_scalar.h"
#include "picker/pipe_channel.h"
#include "picker/utf.h"
#include "server/file_dialog.h"

#include <charconv>

namespace orv
{

namespace
{

// Appends fields to the batch directly, with no field list in between: numbers are written in place,
// and ASCII texts, nearly every label, are narrowed and escaped in one pass rather than converted by
// the platform and escaped after. Each field after the verb brings its tab.
class BatchWriter
{
  public:
    explicit BatchWriter(std::string& batch) : batch_(batch) {}

    void Verb(std::string_view verb) { batch_.append(verb); }
    void Unsigned(uint32_t value) { Number(value); }
    void Signed(uint32_t value) { Number(int32_t(value)); }
    void Flag(bool set) { batch_.append(set ? "\t1" : "\t0"); }
    void Item(DWORD item)
    {
        if (item == kNoItem)
            batch_.append("\t-1");
        else
            Unsigned(item);
    }
    void Text(const std::wstring& text);
    void End() { batch_ += '\n'; }

  private:
    template <class Value> void Number(Value value)
    {
        char digits[16];
        digits[0] = '\t';
        char* end = std::to_chars(digits + 1, digits + sizeof digits, value).ptr;
        // A count, not an end pointer: the iterator form goes through a temporary string, 4x slower.
        batch_.append(digits, std::size_t(end - digits));
    }

    std::string& batch_;
};

void BatchWriter::Text(const std::wstring& text)
{
    std::size_t at = batch_.size();
    // The tab, then at most two bytes a unit while every unit is ASCII.
    batch_.resize(at + 1 + 2 * text.size());
    char* to = batch_.data() + at;
    *to++ = '\t';
    for (wchar_t unit : text)
    {
        if (unit >= 0x80)
        {
            batch_.resize(at + 1);
            batch_.append(EscapeField(ToUtf8(text)));
            return;
        }
        char letter = kernels::EscapeLetter(char(unit));
        if (letter != 0)
        {
            *to++ = '\\';
            *to++ = letter;
        }
        else
        {
            *to++ = char(unit);
        }
    }
    batch_.resize(std::size_t(to - batch_.data()));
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
        out.Verb("ctl");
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
            out.Verb("item");
            out.Unsigned(control.id);
            out.Unsigned(entry.id);
            out.Signed(entry.state);
            out.Text(entry.text);
            out.End();
        }
    }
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
