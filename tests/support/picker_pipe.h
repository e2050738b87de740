// A connected pipe whose server end is a PipeChannel attached to a dialog as a running picker's, so
// white-box tests can see what the dialog sends. The test reads the file manager's end.
#pragma once

#include "picker/codec.h"
#include "picker/pipe_channel.h"

#include <windows.h>

#include <string>
#include <vector>

namespace orv
{
class FileDialog;
}

namespace orvtest
{

class PickerPipe
{
  public:
    PickerPipe();
    ~PickerPipe();
    PickerPipe(const PickerPipe&) = delete;
    PickerPipe& operator=(const PickerPipe&) = delete;

    // Sets pickerActive and channel on the dialog, as a picker run does once "ready" has come;
    // Detach undoes it.
    void Attach(orv::FileDialog& dialog);
    void Detach(orv::FileDialog& dialog);

    // Everything the dialog wrote so far, decoded; waits up to timeoutMs for at least one byte.
    std::vector<orv::PickerMessage> Received(DWORD timeoutMs = 0);
    // Closes the file manager's end.
    void CloseClient();

    orv::PipeChannel channel;

  private:
    HANDLE client_ = INVALID_HANDLE_VALUE;
    orv::ReceiveBuffer buffer_;
};

// Hands the message to the dialog as the loop does, as one received line.
void HandleMessage(orv::FileDialog& dialog, const orv::PickerMessage& message, bool& done, HRESULT& result);

} // namespace orvtest
