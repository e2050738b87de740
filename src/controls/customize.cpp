// IFileDialogCustomize: the host's custom controls.
#include "server/file_dialog.h"
#include "server/not_built.h"

namespace orv
{

HRESULT STDMETHODCALLTYPE FileDialog::EnableOpenDropDown(DWORD) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddMenu(DWORD, LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddPushButton(DWORD, LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddComboBox(DWORD) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddRadioButtonList(DWORD) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddCheckButton(DWORD, LPCWSTR, BOOL) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddEditBox(DWORD, LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddSeparator(DWORD) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddText(DWORD, LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetControlLabel(DWORD, LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::GetControlState(DWORD, CDCONTROLSTATEF* pdwState) noexcept
{
    return NotBuilt(pdwState);
}
HRESULT STDMETHODCALLTYPE FileDialog::SetControlState(DWORD, CDCONTROLSTATEF) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::GetEditBoxText(DWORD, WCHAR** ppszText) noexcept { return NotBuilt(ppszText); }
HRESULT STDMETHODCALLTYPE FileDialog::SetEditBoxText(DWORD, LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::GetCheckButtonState(DWORD, BOOL* pbChecked) noexcept
{
    return NotBuilt(pbChecked);
}
HRESULT STDMETHODCALLTYPE FileDialog::SetCheckButtonState(DWORD, BOOL) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddControlItem(DWORD, DWORD, LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::RemoveControlItem(DWORD, DWORD) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::RemoveAllControlItems(DWORD) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::GetControlItemState(DWORD, DWORD, CDCONTROLSTATEF* pdwState) noexcept
{
    return NotBuilt(pdwState);
}
HRESULT STDMETHODCALLTYPE FileDialog::SetControlItemState(DWORD, DWORD, CDCONTROLSTATEF) noexcept
{
    return NotBuilt();
}
HRESULT STDMETHODCALLTYPE FileDialog::GetSelectedControlItem(DWORD, DWORD* pdwIDItem) noexcept
{
    return NotBuilt(pdwIDItem);
}
HRESULT STDMETHODCALLTYPE FileDialog::SetSelectedControlItem(DWORD, DWORD) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::StartVisualGroup(DWORD, LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::EndVisualGroup() noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::MakeProminent(DWORD) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetControlItemText(DWORD, DWORD, LPCWSTR) noexcept { return NotBuilt(); }

} // namespace orv
