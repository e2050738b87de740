// The control set as the picker sees it: always the whole set in one batch, never single changes.
#include "picker/pipe_channel.h"
#include "picker/utf.h"
#include "server/file_dialog.h"

namespace orv
{

namespace
{

std::string Signed(uint32_t value)
{
    return std::to_string(int32_t(value));
}

} // namespace

std::string FileDialog::ControlBatch() const
{
    std::string batch;
    AppendMessage(batch, {"ctlreset"});
    for (const CustomControl& control : controls)
    {
        AppendMessage(batch, {"ctl", DecimalText(control.id), Signed(uint32_t(control.kind)), Signed(control.state),
                              ToUtf8(control.label), ToUtf8(control.text), control.checkState ? "1" : "0",
                              control.selectedItem == kNoItem ? "-1" : DecimalText(control.selectedItem),
                              Signed(uint32_t(control.group)), control.prominent ? "1" : "0"});
        for (const ControlItem& item : control.items)
            AppendMessage(batch, {"item", DecimalText(control.id), DecimalText(item.id), Signed(item.state),
                                  ToUtf8(item.text)});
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
