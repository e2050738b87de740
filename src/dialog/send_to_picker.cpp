// The single send path used by live updates, replies and control batches.
#include "picker/pipe_channel.h"
#include "server/file_dialog.h"

namespace orv
{

void FileDialog::SendToPicker(const PickerMessage& message)
{
    if (!pickerActive || !channel)
        return;
    // A failed write breaks the channel; the loop ends the run at its next turn.
    channel->Write(EncodeMessage(message));
}

} // namespace orv
