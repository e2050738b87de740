// The library's messages to the picker, applied to what it shows. Unknown verbs are ignored, so a
// newer library can add messages without breaking an older picker; so is "protocol": a higher number
// than ours changes nothing here, since only a change of meaning raises it, and such a library still
// reads our messages.
#include "dialog_state.h"

#include "text/utf.h"

#include <charconv>

namespace reference
{
namespace
{

// A missing field reads as empty, so a short message never indexes past its end. The view points
// into the message and must not outlive it.
std::string_view Field(const orv::PickerMessage& message, size_t n)
{
    return n < message.size() ? std::string_view(message[n]) : std::string_view();
}

std::wstring Text(const orv::PickerMessage& message, size_t n)
{
    return orv::ToUtf16(Field(message, n));
}

// Decimal fields; the library writes them without sign or leading zeros, negatives with '-'.
int64_t Number(const orv::PickerMessage& message, size_t n)
{
    // from_chars leaves the 0 in place when the field is empty, not a number or out of range, so a
    // bad field reads as 0 and raises no error.
    std::string_view field = Field(message, n);
    int64_t value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return value;
}

uint64_t Unsigned(const orv::PickerMessage& message, size_t n)
{
    // A minus sign is not accepted for an unsigned type, so "-1" gives 0 here; callers that use
    // "-1" for none must compare the text itself.
    std::string_view field = Field(message, n);
    uint64_t value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return value;
}

uint32_t Hex(const orv::PickerMessage& message, size_t n)
{
    // The digits come without a prefix: "200" gives 512, while "0x200" would stop at the x and
    // give 0.
    std::string_view field = Field(message, n);
    uint32_t value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value, 16);
    return value;
}

Control ControlFrom(const orv::PickerMessage& message)
{
    Control control;
    control.id = uint32_t(Unsigned(message, 1));
    control.kind = ControlKind(Number(message, 2));
    control.state = int32_t(Number(message, 3));
    control.label = Text(message, 4);
    control.text = Text(message, 5);
    control.checked = Field(message, 6) == "1";
    // Ids are unsigned, so "-1" cannot be one: it stands for none.
    control.hasSelection = Field(message, 7) != "-1";
    // Reads 0 when the field is "-1", and 0 is also a valid id, so `selected` means something only
    // while hasSelection is set. The same holds for `group` and `grouped`.
    control.selected = uint32_t(Unsigned(message, 7));
    control.grouped = Field(message, 8) != "-1";
    control.group = uint32_t(Unsigned(message, 8));
    control.prominent = Field(message, 9) == "1";
    return control;
}

} // namespace

const ControlItem* Control::FindItem(uint32_t itemId) const
{
    for (const ControlItem& item : items)
    {
        if (item.id == itemId)
            return &item;
    }
    return nullptr;
}

const FileType* DialogState::SelectedType() const
{
    // The index is one-based and already clamped, so any value but 0 is a valid position once 1 is
    // subtracted.
    uint32_t index = TypeIndexForOk();
    return index == 0 ? nullptr : &types[index - 1];
}

// Clamps on reading and leaves typeIndex as it was received. With three types, 0 gives 1 and 7
// gives 3.
uint32_t DialogState::TypeIndexForOk() const
{
    if (types.empty())
        return 0;
    if (typeIndex < 1)
        return 1;
    return typeIndex > types.size() ? uint32_t(types.size()) : typeIndex;
}

// The pointer leads into `controls`, which a finished batch replaces as a whole, so it must not be
// kept across a call to Apply.
Control* DialogState::FindControl(uint32_t id)
{
    for (Control& control : controls)
    {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

const Control* DialogState::GroupOf(const Control& control) const
{
    if (!control.grouped)
        return nullptr;
    for (const Control& other : controls)
    {
        if (other.id == control.group)
            return &other;
    }
    return nullptr;
}

// Verbs that need a reaction of their own return their Update at once; the other known ones fall
// through to Setting at the end. A verb that fails its branch's condition, such as "ctl" outside a
// batch, ends as Ignored.
Update MessageApplier::Apply(DialogState& state, const orv::PickerMessage& message)
{
    std::string_view verb = Field(message, 0);
    // The outgoing "ok" and "cancel" carry button labels; the picker's own "ok" and "cancel" are
    // other messages that travel the other way.
    if (verb == "mode")
        state.save = Field(message, 1) == "save";
    else if (verb == "client")
        state.client = Text(message, 1);
    else if (verb == "owner")
        state.owner = Unsigned(message, 1);
    else if (verb == "options")
        state.options = Hex(message, 1);
    else if (verb == "title")
    {
        state.title = Text(message, 1);
        return Update::Title;
    }
    else if (verb == "ok")
        state.okLabel = Text(message, 1);
    else if (verb == "cancel")
        state.cancelLabel = Text(message, 1);
    else if (verb == "namelabel")
        state.nameLabel = Text(message, 1);
    else if (verb == "defext")
        state.defaultExtension = Text(message, 1);
    else if (verb == "folder")
    {
        state.folder = Text(message, 1);
        return Update::Folder;
    }
    else if (verb == "filename")
    {
        state.fileName = Text(message, 1);
        return Update::FileName;
    }
    else if (verb == "types")
    {
        state.types.clear();
        // Fields come in pairs of name and spec, and the bound drops a name left without its spec:
        // five fields after the verb give two types. The list is replaced here, whereas each
        // "place" message adds to its list.
        for (size_t i = 1; i + 1 < message.size(); i += 2)
            state.types.push_back({Text(message, i), Text(message, i + 1)});
    }
    else if (verb == "type")
    {
        // Stored unchecked, so "type" may arrive before "types"; TypeIndexForOk brings it into
        // range when it is read.
        state.typeIndex = uint32_t(Unsigned(message, 1));
        return Update::Type;
    }
    else if (verb == "place")
        state.places.push_back({Text(message, 1), Field(message, 2) == "1"});
    else if (verb == "navroot")
        state.navigationRoot = Text(message, 1);
    else if (verb == "ctlreset")
    {
        // A new reset discards a batch that was never finished. The controls on show stay as they
        // are meanwhile, since items and controls gather in batch_ alone; an item is taken only if
        // its id matches the control added last.
        batch_.clear();
        inBatch_ = true;
    }
    else if (verb == "ctl" && inBatch_)
        batch_.push_back(ControlFrom(message));
    else if (verb == "item" && inBatch_ && !batch_.empty() && batch_.back().id == Unsigned(message, 1))
        batch_.back().items.push_back(
            {uint32_t(Unsigned(message, 2)), int32_t(Number(message, 3)), Text(message, 4)});
    else if (verb == "ctldone" && inBatch_)
    {
        // Replaces all controls in one step. A moved-from vector has no promised content, hence
        // the clear; later "ctl" messages are ignored until the next "ctlreset".
        state.controls = std::move(batch_);
        batch_.clear();
        inBatch_ = false;
        return Update::Controls;
    }
    else if (verb == "go")
        return Update::Go;
    else if (verb == "close")
        return Update::Close;
    else if (verb == "reply" && Field(message, 1) == "overwrite")
    {
        // An Update carries no data, so the word is copied here for the caller to fetch through
        // overwriteAnswer() afterwards; the copy also outlives the message.
        overwriteAnswer_ = std::string(Field(message, 2));
        return Update::OverwriteReply;
    }
    else if (verb == "reply" && Field(message, 1) == "ok")
    {
        okRefusal_ = std::string(Field(message, 3));
        return Update::OkRefused;
    }
    else
        return Update::Ignored;
    return Update::Setting;
}

} // namespace reference
