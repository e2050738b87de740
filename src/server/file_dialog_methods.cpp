// Every interface method of the dialog, forwarded to the owner that implements it.
#include "server/file_dialog.h"

#include "folders/client_key.h"
#include "picker/show.h"

namespace orv
{

// Nothing here may touch a member after ShowDialog returns: the reference it held for the run may
// have been the last one, and then the object is gone. A call made while another Show is on the
// stack comes back as E_UNEXPECTED before the results are cleared.
HRESULT STDMETHODCALLTYPE FileDialog::Show(HWND hwndOwner) noexcept
{
    return ShowDialog(Parts(), hwndOwner);
}

// No argument is checked and no exception caught here, as in the other forwarders: a null
// rgFilterSpec or a zero count reaches the owner as it is. Because the methods are noexcept, an
// exception that left an owner would end the host's process through std::terminate, so owners have
// to report failure as an HRESULT.
HRESULT STDMETHODCALLTYPE FileDialog::SetFileTypes(UINT cFileTypes,
                                                   const COMDLG_FILTERSPEC* rgFilterSpec) noexcept
{
    return settings_.SetFileTypes(cFileTypes, rgFilterSpec);
}

// Needs no extra step while a picker is up: settings_ was built with run_, the sender that carries
// live updates to a run in progress.
HRESULT STDMETHODCALLTYPE FileDialog::SetFileTypeIndex(UINT iFileType) noexcept
{
    return settings_.SetFileTypeIndex(iFileType);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetFileTypeIndex(UINT* piFileType) noexcept
{
    return settings_.GetFileTypeIndex(piFileType);
}

HRESULT STDMETHODCALLTYPE FileDialog::Advise(IFileDialogEvents* pfde, DWORD* pdwCookie) noexcept
{
    return sinks_.Advise(pfde, pdwCookie);
}

HRESULT STDMETHODCALLTYPE FileDialog::Unadvise(DWORD dwCookie) noexcept
{
    return sinks_.Unadvise(dwCookie);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetOptions(FILEOPENDIALOGOPTIONS fos) noexcept
{
    return settings_.SetOptions(fos);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetOptions(FILEOPENDIALOGOPTIONS* pfos) noexcept
{
    return settings_.GetOptions(pfos);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetDefaultFolder(IShellItem* psi) noexcept
{
    return settings_.SetDefaultFolder(psi);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetFolder(IShellItem* psi) noexcept
{
    return settings_.SetFolder(psi);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetFolder(IShellItem** ppsi) noexcept
{
    return results_.GetFolder(ppsi);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetCurrentSelection(IShellItem** ppsi) noexcept
{
    return results_.GetCurrentSelection(ppsi);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetFileName(LPCWSTR pszName) noexcept
{
    return settings_.SetFileName(pszName);
}

// The name is read from settings_, where SetFileName put it, unlike the folder and the current
// selection, which come from results_.
HRESULT STDMETHODCALLTYPE FileDialog::GetFileName(LPWSTR* pszName) noexcept
{
    return settings_.GetFileName(pszName);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetTitle(LPCWSTR pszTitle) noexcept
{
    return settings_.SetTitle(pszTitle);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetOkButtonLabel(LPCWSTR pszText) noexcept
{
    return settings_.SetOkButtonLabel(pszText);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetFileNameLabel(LPCWSTR pszLabel) noexcept
{
    return settings_.SetFileNameLabel(pszLabel);
}

// ShowDialog calls ClearForShow on results_ in each Show it accepts, before either dialog is
// chosen, so a host should fetch its result before it shows the dialog again.
HRESULT STDMETHODCALLTYPE FileDialog::GetResult(IShellItem** ppsi) noexcept
{
    return results_.GetResult(ppsi);
}

HRESULT STDMETHODCALLTYPE FileDialog::AddPlace(IShellItem* psi, FDAP fdap) noexcept
{
    return settings_.AddPlace(psi, fdap);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetDefaultExtension(LPCWSTR pszDefaultExtension) noexcept
{
    return settings_.SetDefaultExtension(pszDefaultExtension);
}

// RunSlot keeps no link to the system dialog, so systemDialog_ is passed with each call; an
// attached system dialog answers before a running picker.
HRESULT STDMETHODCALLTYPE FileDialog::Close(HRESULT hr) noexcept
{
    return run_.Close(hr, systemDialog_);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetClientGuid(REFGUID guid) noexcept
{
    return settings_.SetClientGuid(guid);
}

HRESULT STDMETHODCALLTYPE FileDialog::ClearClientData() noexcept
{
    // The orv:: prefix is needed: inside the class the plain name finds this member, which takes
    // no arguments, and the call would not compile.
    return orv::ClearClientData(settings_, systemDialog_);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetFilter(IShellItemFilter* pFilter) noexcept
{
    return settings_.SetFilter(pFilter);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetResults(IShellItemArray** ppenum) noexcept
{
    return results_.GetResults(ppenum);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetSelectedItems(IShellItemArray** ppsai) noexcept
{
    return results_.GetSelectedItems(ppsai);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetSaveAsItem(IShellItem* psi) noexcept
{
    return settings_.SetSaveAsItem(psi);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetProperties(IPropertyStore* pStore) noexcept
{
    return settings_.SetProperties(pStore);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetCollectedProperties(IPropertyDescriptionList* pList,
                                                             BOOL fAppendDefault) noexcept
{
    return settings_.SetCollectedProperties(pList, fAppendDefault);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetProperties(IPropertyStore** ppStore) noexcept
{
    return settings_.GetProperties(ppStore);
}

// The window and the progress sink are left unnamed because nothing uses them: the owner gets only
// the item and the store.
HRESULT STDMETHODCALLTYPE FileDialog::ApplyProperties(IShellItem* psi, IPropertyStore* pStore, HWND,
                                                      IFileOperationProgressSink*) noexcept
{
    // A static member function, so the call has no access to this dialog's settings_ and does not
    // depend on what the host set before.
    return DialogSettings::ApplyProperties(psi, pStore);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetCancelButtonLabel(LPCWSTR pszLabel) noexcept
{
    return settings_.SetCancelButtonLabel(pszLabel);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetNavigationRoot(IShellItem* psi) noexcept
{
    return settings_.SetNavigationRoot(psi);
}

// The customisation calls go to controls_, built with run_ and systemDialog_. ShowDialog hands the
// same set to the system dialog when the picker does not serve the call, so the host adds its
// controls without knowing who will show them.
HRESULT STDMETHODCALLTYPE FileDialog::EnableOpenDropDown(DWORD dwIDCtl) noexcept
{
    return controls_.EnableOpenDropDown(dwIDCtl);
}

HRESULT STDMETHODCALLTYPE FileDialog::AddMenu(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return controls_.AddMenu(dwIDCtl, pszLabel);
}

HRESULT STDMETHODCALLTYPE FileDialog::AddPushButton(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return controls_.AddPushButton(dwIDCtl, pszLabel);
}

HRESULT STDMETHODCALLTYPE FileDialog::AddComboBox(DWORD dwIDCtl) noexcept
{
    return controls_.AddComboBox(dwIDCtl);
}

HRESULT STDMETHODCALLTYPE FileDialog::AddRadioButtonList(DWORD dwIDCtl) noexcept
{
    return controls_.AddRadioButtonList(dwIDCtl);
}

HRESULT STDMETHODCALLTYPE FileDialog::AddCheckButton(DWORD dwIDCtl, LPCWSTR pszLabel, BOOL bChecked) noexcept
{
    return controls_.AddCheckButton(dwIDCtl, pszLabel, bChecked);
}

HRESULT STDMETHODCALLTYPE FileDialog::AddEditBox(DWORD dwIDCtl, LPCWSTR pszText) noexcept
{
    return controls_.AddEditBox(dwIDCtl, pszText);
}

HRESULT STDMETHODCALLTYPE FileDialog::AddSeparator(DWORD dwIDCtl) noexcept
{
    return controls_.AddSeparator(dwIDCtl);
}

HRESULT STDMETHODCALLTYPE FileDialog::AddText(DWORD dwIDCtl, LPCWSTR pszText) noexcept
{
    return controls_.AddText(dwIDCtl, pszText);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetControlLabel(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return controls_.SetControlLabel(dwIDCtl, pszLabel);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetControlState(DWORD dwIDCtl, CDCONTROLSTATEF* pdwState) noexcept
{
    return controls_.GetControlState(dwIDCtl, pdwState);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetControlState(DWORD dwIDCtl, CDCONTROLSTATEF dwState) noexcept
{
    return controls_.SetControlState(dwIDCtl, dwState);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetEditBoxText(DWORD dwIDCtl, WCHAR** ppszText) noexcept
{
    return controls_.GetEditBoxText(dwIDCtl, ppszText);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetEditBoxText(DWORD dwIDCtl, LPCWSTR pszText) noexcept
{
    return controls_.SetEditBoxText(dwIDCtl, pszText);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetCheckButtonState(DWORD dwIDCtl, BOOL* pbChecked) noexcept
{
    return controls_.GetCheckButtonState(dwIDCtl, pbChecked);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetCheckButtonState(DWORD dwIDCtl, BOOL bChecked) noexcept
{
    return controls_.SetCheckButtonState(dwIDCtl, bChecked);
}

// An item is addressed by the pair of control id and item id. Both are DWORD, so swapped arguments
// would still compile and address the wrong control: item 7 of control 2 is passed as (2, 7).
HRESULT STDMETHODCALLTYPE FileDialog::AddControlItem(DWORD dwIDCtl, DWORD dwIDItem, LPCWSTR pszLabel) noexcept
{
    return controls_.AddControlItem(dwIDCtl, dwIDItem, pszLabel);
}

HRESULT STDMETHODCALLTYPE FileDialog::RemoveControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept
{
    return controls_.RemoveControlItem(dwIDCtl, dwIDItem);
}

HRESULT STDMETHODCALLTYPE FileDialog::RemoveAllControlItems(DWORD dwIDCtl) noexcept
{
    return controls_.RemoveAllControlItems(dwIDCtl);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                                          CDCONTROLSTATEF* pdwState) noexcept
{
    return controls_.GetControlItemState(dwIDCtl, dwIDItem, pdwState);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                                          CDCONTROLSTATEF dwState) noexcept
{
    return controls_.SetControlItemState(dwIDCtl, dwIDItem, dwState);
}

HRESULT STDMETHODCALLTYPE FileDialog::GetSelectedControlItem(DWORD dwIDCtl, DWORD* pdwIDItem) noexcept
{
    return controls_.GetSelectedControlItem(dwIDCtl, pdwIDItem);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetSelectedControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept
{
    return controls_.SetSelectedControlItem(dwIDCtl, dwIDItem);
}

HRESULT STDMETHODCALLTYPE FileDialog::StartVisualGroup(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept
{
    return controls_.StartVisualGroup(dwIDCtl, pszLabel);
}

// Carries no id, so which group it ends depends on the order of calls: the host has to pair it
// with an earlier StartVisualGroup.
HRESULT STDMETHODCALLTYPE FileDialog::EndVisualGroup() noexcept
{
    return controls_.EndVisualGroup();
}

HRESULT STDMETHODCALLTYPE FileDialog::MakeProminent(DWORD dwIDCtl) noexcept
{
    return controls_.MakeProminent(dwIDCtl);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetControlItemText(DWORD dwIDCtl, DWORD dwIDItem,
                                                         LPCWSTR pszLabel) noexcept
{
    return controls_.SetControlItemText(dwIDCtl, dwIDItem, pszLabel);
}

// Takes the same route as Close, since the window belongs to whichever dialog is showing. This
// object has no window of its own to return.
HRESULT STDMETHODCALLTYPE FileDialog::GetWindow(HWND* phwnd) noexcept
{
    return run_.GetWindow(phwnd, systemDialog_);
}

// Refuses either value of the flag without reading it, and changes no state.
HRESULT STDMETHODCALLTYPE FileDialog::ContextSensitiveHelp(BOOL) noexcept
{
    return E_NOTIMPL;
}

// The site is handed to settings_. The destructor calls settings_.ReleaseInterfaces() before
// LiveObjectCount drops, so the module still counts this object as alive while those releases run
// host code.
HRESULT STDMETHODCALLTYPE FileDialog::SetSite(IUnknown* pUnkSite) noexcept
{
    return settings_.SetSite(pUnkSite);
}

// Both arguments go unchecked to settings_, so that owner also decides what a dialog without a
// site answers.
HRESULT STDMETHODCALLTYPE FileDialog::GetSite(REFIID riid, void** ppvSite) noexcept
{
    return settings_.GetSite(riid, ppvSite);
}

} // namespace orv
