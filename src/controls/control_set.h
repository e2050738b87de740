// The host's custom controls: the records, the visual group being filled, and what the picker has
// not seen yet. Every IFileDialogCustomize method validates before it writes; a setter then marks the
// set for the picker and passes the call on, as received, to a live system dialog. The picker's
// control events come in through the Picker* methods, after the checks of the incoming side.
#pragma once

#include "base/raii.h"
#include "controls/custom_control.h"
#include "dialog/system_dialog_port.h"
#include "wire/picker_sender.h"

#include <shobjidl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv
{

// Combo boxes, radio lists, menus and the Open drop-down hold items; no other kind does.
bool HoldsItems(ControlKind kind) noexcept;

// Kinds that always show a current item once they have one: adding the first item selects it.
bool KeepsSelection(ControlKind kind) noexcept;

ControlItem* FindItem(CustomControl& control, DWORD itemId) noexcept;
const ControlItem* FindItem(const CustomControl& control, DWORD itemId) noexcept;

class ControlSet
{
  public:
    ControlSet(PickerSender& picker, SystemDialogPort& system) noexcept : picker_(picker), system_(system) {}
    ControlSet(const ControlSet&) = delete;
    ControlSet& operator=(const ControlSet&) = delete;

    // IFileDialogCustomize
    [[nodiscard]] HRESULT EnableOpenDropDown(DWORD dwIDCtl) noexcept;
    [[nodiscard]] HRESULT AddMenu(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept;
    [[nodiscard]] HRESULT AddPushButton(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept;
    [[nodiscard]] HRESULT AddComboBox(DWORD dwIDCtl) noexcept;
    [[nodiscard]] HRESULT AddRadioButtonList(DWORD dwIDCtl) noexcept;
    [[nodiscard]] HRESULT AddCheckButton(DWORD dwIDCtl, LPCWSTR pszLabel, BOOL bChecked) noexcept;
    [[nodiscard]] HRESULT AddEditBox(DWORD dwIDCtl, LPCWSTR pszText) noexcept;
    [[nodiscard]] HRESULT AddSeparator(DWORD dwIDCtl) noexcept;
    [[nodiscard]] HRESULT AddText(DWORD dwIDCtl, LPCWSTR pszText) noexcept;
    [[nodiscard]] HRESULT SetControlLabel(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept;
    [[nodiscard]] HRESULT GetControlState(DWORD dwIDCtl, CDCONTROLSTATEF* pdwState) noexcept;
    [[nodiscard]] HRESULT SetControlState(DWORD dwIDCtl, CDCONTROLSTATEF dwState) noexcept;
    [[nodiscard]] HRESULT GetEditBoxText(DWORD dwIDCtl, WCHAR** ppszText) noexcept;
    [[nodiscard]] HRESULT SetEditBoxText(DWORD dwIDCtl, LPCWSTR pszText) noexcept;
    [[nodiscard]] HRESULT GetCheckButtonState(DWORD dwIDCtl, BOOL* pbChecked) noexcept;
    [[nodiscard]] HRESULT SetCheckButtonState(DWORD dwIDCtl, BOOL bChecked) noexcept;
    [[nodiscard]] HRESULT AddControlItem(DWORD dwIDCtl, DWORD dwIDItem, LPCWSTR pszLabel) noexcept;
    [[nodiscard]] HRESULT RemoveControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept;
    [[nodiscard]] HRESULT RemoveAllControlItems(DWORD dwIDCtl) noexcept;
    [[nodiscard]] HRESULT GetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                              CDCONTROLSTATEF* pdwState) noexcept;
    [[nodiscard]] HRESULT SetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                              CDCONTROLSTATEF dwState) noexcept;
    [[nodiscard]] HRESULT GetSelectedControlItem(DWORD dwIDCtl, DWORD* pdwIDItem) noexcept;
    [[nodiscard]] HRESULT SetSelectedControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept;
    [[nodiscard]] HRESULT StartVisualGroup(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept;
    [[nodiscard]] HRESULT EndVisualGroup() noexcept;
    [[nodiscard]] HRESULT MakeProminent(DWORD dwIDCtl) noexcept;
    [[nodiscard]] HRESULT SetControlItemText(DWORD dwIDCtl, DWORD dwIDItem, LPCWSTR pszLabel) noexcept;

    const std::vector<CustomControl>& controls() const noexcept { return controls_; }
    const CustomControl* FindControl(DWORD id) const noexcept;
    // The visual group that encloses the control, or null when it is in none.
    const CustomControl* EnclosingGroup(const CustomControl& control) const noexcept;
    // The visual group being filled, if any.
    const std::optional<DWORD>& openGroup() const noexcept { return openGroup_; }
    // Host code changed the set during a run; the next batch carries it.
    bool controlsDirty() const noexcept { return controlsDirty_; }

    // What the user did in the picker, for a control the incoming side found reachable.
    void PickerToggled(DWORD id, BOOL checked) noexcept;
    // A menu keeps no choice; the Open drop-down does, so the host can read which one was made.
    void PickerChoseItem(DWORD id, DWORD itemId) noexcept;
    void PickerEdited(DWORD id, std::wstring text) noexcept;

    // One message per control and item, between "ctlreset" and "ctldone", built in `room`, which only
    // grows and so can serve the next batch without fresh memory (controls/control_sync.cpp).
    std::string_view BuildControlBatch(std::string& room) const;
    std::string ControlBatch() const;
    // Sends the whole set as one batch to a running picker and clears controlsDirty.
    void SyncControls();
    // The run is over: the batches' room is given back.
    void EndRun() noexcept;

  private:
    CustomControl* Find(DWORD id) noexcept;
    [[nodiscard]] HRESULT AddControl(DWORD id, ControlKind kind, LPCWSTR label);
    // Marks the set for the next batch to the picker. Outside a run there is nothing to mark: the
    // whole set goes out when the next run starts.
    void MarkControlsChanged() noexcept;
    // The tail of every setter, once its record holds the change.
    template <class Call> HRESULT Changed(Call&& passOn) noexcept;
    // The system dialog's IFileDialogCustomize while it runs with every setting replayed; null before
    // that, or when it does not offer the interface.
    ComPtr<IFileDialogCustomize> LiveSystemCustomize() const noexcept;

    PickerSender& picker_;
    SystemDialogPort& system_;
    std::vector<CustomControl> controls_;
    std::optional<DWORD> openGroup_;
    bool controlsDirty_ = false;
    // SyncControls' room for batches, kept for the run.
    std::string controlRoom_;
};

} // namespace orv
