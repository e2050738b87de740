// The system's own dialog, when the file manager cannot serve: made from comdlg32's class object,
// given every setting, control and sink of ours, and shown. It stays attached after its Show so that
// the host's later calls reach the dialog the user saw, until the next Show or the dialog's end drops
// it. The class object getter is a parameter so that tests can hand in a double in place of comdlg32's.
#pragma once

#include "base/raii.h"
#include "controls/control_set.h"
#include "dialog/dialog_settings.h"
#include "dialog/event_sinks.h"
#include "dialog/system_dialog_port.h"
#include "fallback/cookie_pair.h"

#include <vector>

namespace orv
{

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID clsid, REFIID iid, void** object);

class SystemDialogLink final : public SystemDialogPort
{
  public:
    SystemDialogLink() noexcept = default;
    SystemDialogLink(const SystemDialogLink&) = delete;
    SystemDialogLink& operator=(const SystemDialogLink&) = delete;
    ~SystemDialogLink() { DropSystemDialog(); }

    IFileDialog* Attached() const noexcept override { return systemDialog_.Get(); }
    bool Live() const noexcept override { return systemDialog_ && systemDialogLive_; }
    void ReserveSinkPair() override;
    void AdviseSink(IFileDialogEvents* sink, DWORD ownCookie) noexcept override;
    void UnadviseSink(DWORD ownCookie) noexcept override;

    // Creates the system's own dialog, replays every setting, control and sink onto it and shows it.
    [[nodiscard]] HRESULT ShowSystemDialog(HWND owner, const DialogSettings& settings,
                                           const ControlSet& controls, const EventSinks& sinks);
    // The same with the dialog made by the given DllGetClassObject.
    [[nodiscard]] HRESULT ShowSystemDialogThrough(HWND owner, const DialogSettings& settings,
                                                  const ControlSet& controls, const EventSinks& sinks,
                                                  GetClassObjectFn getClassObject);

    // Releases the system dialog after unadvising the host's sinks from it: some implementations keep
    // their sinks past their last release.
    void DropSystemDialog() noexcept;

    const std::vector<CookiePair>& cookiePairs() const noexcept { return cookiePairs_; }

    // Tests only: a double attached as if it had been made and shown.
    void AttachForTesting(ComPtr<IFileDialog> system, bool live, std::vector<CookiePair> pairs = {});

  private:
    ComPtr<IFileDialog> systemDialog_;
    bool systemDialogLive_ = false;
    std::vector<CookiePair> cookiePairs_;
};

// Every stored setting, then the controls, onto the system dialog; results are not examined.
void ReplaySettings(const DialogSettings& settings, const ControlSet& controls, IFileDialog* system);
void ReplayControls(const std::vector<CustomControl>& controls, IFileDialogCustomize* system);

} // namespace orv
