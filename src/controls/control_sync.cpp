// The control set as the picker sees it: always the whole set in one batch, never single changes.
#include "picker/pipe_channel.h"
#include "picker/utf.h"
#include "server/file_dialog.h"

#include <charconv>

namespace orv
{

namespace
{

// The number fields are rewritten in place for every control and item, so they cost no allocation.
void SetUnsigned(std::string& field, uint32_t value)
{
    char digits[16];
    field.assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void SetSigned(std::string& field, uint32_t value)
{
    char digits[16];
    field.assign(digits, std::to_chars(digits, digits + sizeof digits, int32_t(value)).ptr);
}

} // namespace

// One message per control and item, built in two reused field lists rather than a new one each time.
std::string FileDialog::ControlBatch() const
{
    std::string batch;
    AppendMessage(batch, {"ctlreset"});
    PickerMessage ctl(10);
    ctl[0] = "ctl";
    PickerMessage item(5);
    item[0] = "item";
    for (const CustomControl& control : controls)
    {
        SetUnsigned(ctl[1], control.id);
        SetSigned(ctl[2], uint32_t(control.kind));
        SetSigned(ctl[3], control.state);
        ctl[4] = ToUtf8(control.label);
        ctl[5] = ToUtf8(control.text);
        ctl[6] = control.checkState ? "1" : "0";
        if (control.selectedItem == kNoItem)
            ctl[7] = "-1";
        else
            SetUnsigned(ctl[7], control.selectedItem);
        SetSigned(ctl[8], uint32_t(control.group));
        ctl[9] = control.prominent ? "1" : "0";
        AppendMessage(batch, ctl);
        for (const ControlItem& entry : control.items)
        {
            SetUnsigned(item[1], control.id);
            SetUnsigned(item[2], entry.id);
            SetSigned(item[3], entry.state);
            item[4] = ToUtf8(entry.text);
            AppendMessage(batch, item);
        }
    }
    AppendMessage(batch, {"ctldone"});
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
