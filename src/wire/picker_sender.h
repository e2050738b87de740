// How the dialog's owners reach a running picker without knowing the run: settings send their live
// updates and the control set its batches through it, and learn whether any Show is in progress. The
// run implements it; outside a run nothing is live and nothing is sent.
#pragma once

#include "wire/codec.h"

#include <string_view>

namespace orv
{

class PickerSender
{
  public:
    // A picker run is in progress.
    virtual bool pickerActive() const noexcept = 0;
    // A Show of either kind is on the stack, the system dialog's included: settings that must not
    // change once a dialog is displayed are refused meanwhile.
    virtual bool showInProgress() const noexcept = 0;
    // The one send path to the file manager; does nothing outside a run. A failed write breaks the
    // channel, and the loop ends the run at its next turn.
    virtual void SendToPicker(const PickerMessage& message) = 0;
    // Bytes already in the wire's form, such as a control batch.
    virtual void SendBytes(std::string_view bytes) noexcept = 0;

  protected:
    ~PickerSender() = default;
};

} // namespace orv
