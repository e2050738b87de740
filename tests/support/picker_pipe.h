// A connected pipe whose server end is a PipeChannel attached to a dialog as a running picker's, so
// white-box tests can see what the dialog sends. The test reads the file manager's end.
#pragma once

#include "picker/live_run.h"
#include "wire/codec.h"
#include "wire/pipe_channel.h"

#include <windows.h>

#include <memory>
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

    // Attaches a fresh live run over the channel to the dialog, as a picker run does, ready as once
    // "ready" has come unless told otherwise; Detach undoes it.
    void Attach(orv::FileDialog& dialog, bool ready = true);
    void Detach(orv::FileDialog& dialog);
    // The live run attached last.
    orv::LiveRun& live() { return *live_; }

    // Everything the dialog wrote so far, decoded; waits up to timeoutMs for at least one byte.
    std::vector<orv::PickerMessage> Received(DWORD timeoutMs = 0);
    // Closes the file manager's end.
    void CloseClient();

    orv::PipeChannel channel;

  private:
    std::unique_ptr<orv::LiveRun> live_;
    HANDLE client_ = INVALID_HANDLE_VALUE;
    orv::ReceiveBuffer buffer_;
};

// Hands the message to the dialog as the loop does, as one received line.
void HandleMessage(orv::FileDialog& dialog, const orv::PickerMessage& message, bool& done, HRESULT& result);

} // namespace orvtest
