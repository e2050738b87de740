// Where the dialog finds its running picker, if any: the sender of the settings' live updates and
// the control batches, the answer of Close and GetWindow, and the guard against a nested Show.
#pragma once

#include "dialog/system_dialog_port.h"
#include "picker/live_run.h"
#include "wire/picker_sender.h"

namespace orv
{

class RunSlot final : public PickerSender
{
  public:
    RunSlot() noexcept = default;
    RunSlot(const RunSlot&) = delete;
    RunSlot& operator=(const RunSlot&) = delete;

    bool pickerActive() const noexcept override { return run_ != nullptr; }
    void SendToPicker(const PickerMessage& message) override;
    void SendBytes(std::string_view bytes) noexcept override;

    // The run in progress, or null.
    LiveRun* run() const noexcept { return run_; }
    bool inFileOk() const noexcept { return run_ && run_->inFileOk(); }

    // A run attaches its live state once the file manager is connected and detaches in its wind-up.
    void Attach(LiveRun& run) noexcept { run_ = &run; }
    void Detach() noexcept { run_ = nullptr; }

    // A Show of either kind is on the stack; a nested Show is refused. A run is attached only inside
    // one.
    bool showInProgress() const noexcept override { return showInProgress_ || run_; }
    class ShowScope
    {
      public:
        explicit ShowScope(RunSlot& slot) noexcept : slot_(slot) { slot_.showInProgress_ = true; }
        ~ShowScope() { slot_.showInProgress_ = false; }
        ShowScope(const ShowScope&) = delete;
        ShowScope& operator=(const ShowScope&) = delete;

      private:
        RunSlot& slot_;
    };

    // IFileDialog::Close and IOleWindow::GetWindow; an attached system dialog answers first.
    [[nodiscard]] HRESULT Close(HRESULT hr, const SystemDialogPort& system) noexcept;
    [[nodiscard]] HRESULT GetWindow(HWND* phwnd, const SystemDialogPort& system) noexcept;

  private:
    LiveRun* run_ = nullptr;
    bool showInProgress_ = false;
};

} // namespace orv
