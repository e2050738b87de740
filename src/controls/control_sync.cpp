// The control set as the picker sees it: always the whole set in one batch, never single changes.
#include "controls/control_set.h"
#include "text/utf.h"
#include "wire/codec_scalar.h"
#include "wire/codec_sse2.h"

#include <algorithm>
#include <charconv>
#include <cwchar>

namespace orv
{

namespace
{

constexpr std::size_t kNumberRoom = 12;

// Writes the batch through a cursor into room made ahead, a message at a time: no field list, numbers
// formatted in place, and ASCII texts, nearly every label, narrowed and escaped in one pass rather than
// converted by the platform and escaped after. The cursor lives in a local between fields: a pointer
// kept in the writer would be reloaded after every byte stored, since char stores may alias it. The
// room is kept by the caller between batches and never zero-filled again: under Wine fresh memory of
// half a megabyte costs about as much as building the batch.
class BatchWriter
{
  public:
    explicit BatchWriter(std::string& room) : room_(room) {}

    // A message of at most eight number fields and texts of `textUnits` units in all.
    char* Begin(std::string_view verb, std::size_t textUnits)
    {
        textUnitsLeft_ = textUnits;
        char* to = Room(kMessageRoom + 2 * textUnits);
        verb.copy(to, verb.size());
        return to + verb.size();
    }
    char* Text(char* to, const std::wstring& text);
    void End(char* to)
    {
        *to++ = '\n';
        used_ = std::size_t(to - room_.data());
    }
    std::string_view Bytes() const { return {room_.data(), used_}; }

  private:
    static constexpr std::size_t kMessageRoom = 8 + 8 * kNumberRoom + 2 * 2;

    char* Room(std::size_t bytes)
    {
        if (room_.size() - used_ < bytes)
            room_.resize(std::max(2 * room_.size(), used_ + bytes));
        return room_.data() + used_;
    }

    std::string& room_;
    std::size_t used_ = 0;
    std::size_t textUnitsLeft_ = 0;
};

// Each field after the verb brings its tab. Most numbers of a batch are single digits.
char* Unsigned(char* to, uint32_t value)
{
    *to++ = '\t';
    if (value < 10)
    {
        *to++ = char('0' + value);
        return to;
    }
    return std::to_chars(to, to + kNumberRoom, value).ptr;
}

char* Signed(char* to, uint32_t value)
{
    if (int32_t(value) >= 0)
        return Unsigned(to, value);
    *to++ = '\t';
    return std::to_chars(to, to + kNumberRoom, int32_t(value)).ptr;
}

char* Flag(char* to, bool set)
{
    *to++ = '\t';
    *to++ = set ? '1' : '0';
    return to;
}

// An id that may be absent: "-1" stands for none, and cannot be mistaken for an id, which is unsigned.
char* IdOrNone(char* to, const std::optional<DWORD>& id)
{
    if (id)
        return Unsigned(to, *id);
    *to++ = '\t';
    *to++ = '-';
    *to++ = '1';
    return to;
}

// The units from `from` narrowed and escaped at `to`, two bytes a unit at most; null at the first unit
// beyond ASCII.
char* NarrowAscii(const wchar_t* from, const wchar_t* end, char* to)
{
#if defined(__SSE2__) && WCHAR_MAX == 0xFFFF
    // Eight units a block: narrowed at once, and stored whole unless one of them must be escaped.
    for (; end - from >= 8; from += 8)
    {
        __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        __m128i high = _mm_and_si128(units, _mm_set1_epi16(int16_t(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
            return nullptr;
        __m128i bytes = _mm_packus_epi16(units, units);
        if ((_mm_movemask_epi8(kernels::EscapedBytes(bytes)) & 0xFF) != 0)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
        to += 8;
    }
#endif
    for (; from < end; ++from)
    {
        wchar_t unit = *from;
        if (unit >= 0x80)
            return nullptr;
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
    return to;
}

char* BatchWriter::Text(char* to, const std::wstring& text)
{
    *to++ = '\t';
    textUnitsLeft_ -= text.size();
    // While every unit is ASCII, at most two bytes a unit: within the room Begin made.
    if (char* end = NarrowAscii(text.data(), text.data() + text.size(), to))
        return end;
    used_ = std::size_t(to - room_.data());
    std::string field = EscapeField(ToUtf8(text));
    // UTF-8 can be longer: room for it and for the rest of the message.
    to = Room(field.size() + kMessageRoom + 2 * textUnitsLeft_);
    field.copy(to, field.size());
    return to + field.size();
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
std::string_view ControlSet::BuildControlBatch(std::string& room) const
{
    if (room.empty())
        room.resize(BatchBytesGuess(controls_));
    BatchWriter out(room);
    out.End(out.Begin("ctlreset", 0));
    for (const CustomControl& control : controls_)
    {
        char* to = out.Begin("ctl", control.label.size() + control.text.size());
        to = Unsigned(to, control.id);
        to = Signed(to, uint32_t(control.kind));
        to = Signed(to, control.state);
        to = out.Text(to, control.label);
        to = out.Text(to, control.text);
        to = Flag(to, control.checkState != 0);
        to = IdOrNone(to, control.selectedItem);
        to = IdOrNone(to, control.group);
        to = Flag(to, control.prominent != 0);
        out.End(to);
        for (const ControlItem& entry : control.items)
        {
            to = out.Begin("item", entry.text.size());
            to = Unsigned(to, control.id);
            to = Unsigned(to, entry.id);
            to = Signed(to, entry.state);
            to = out.Text(to, entry.text);
            out.End(to);
        }
    }
    out.End(out.Begin("ctldone", 0));
    return out.Bytes();
}

std::string ControlSet::ControlBatch() const
{
    std::string room;
    room.resize(BuildControlBatch(room).size());
    return room;
}

void ControlSet::SyncControls()
{
    if (!picker_.pickerActive())
        return;
    picker_.SendBytes(BuildControlBatch(controlRoom_));
    controlsDirty_ = false;
}

} // namespace orv
