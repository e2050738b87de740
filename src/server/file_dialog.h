// The dialog COM object: identity, reference count and the QueryInterface table. It composes the
// owners of the dialog's state and forwards each interface method to the one that implements it; the
// mode fixed at construction decides which dialog interface it offers and which pointer is its
// identity.
#pragma once

#include "controls/control_set.h"
#include "dialog/dialog_settings.h"
#include "dialog/event_sinks.h"
#include "fallback/system_dialog_link.h"
#include "picker/dialog_parts.h"
#include "picker/picker_results.h"
#include "picker/run_slot.h"

#include <shobjidl.h>

namespace orv
{

class FileDialog final : public IFileOpenDialog,
                         public IFileSaveDialog,
                         public IFileDialog2,
                         public IFileDialogCustomize,
                         public IOleWindow,
                         public IObjectWithSite
{
  public:
    // The mode goes to settings_, and Identity and QueryInterface read it back through isSave().
    // Construction also raises LiveObjectCount, which the destructor lowers again.
    explicit FileDialog(bool save) noexcept;
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // The identity: the IFileSaveDialog pointer for a save dialog, else the IFileOpenDialog pointer.
    IFileDialog* Identity() noexcept;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    // Returns the new count: the first AddRef on an object fresh from CreateInstance gives 2.
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    // At zero it deletes the object, and the destructor then releases the interfaces of the sinks
    // and settings, which can run host code. No member may be touched after a call that could drop
    // the last reference.
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // IModalWindow
    HRESULT STDMETHODCALLTYPE Show(HWND hwndOwner) noexcept override;

    // IFileDialog
    HRESULT STDMETHODCALLTYPE SetFileTypes(UINT cFileTypes,
                                           const COMDLG_FILTERSPEC* rgFilterSpec) noexcept override;
    HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT iFileType) noexcept override;
    HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT* piFileType) noexcept override;
    HRESULT STDMETHODCALLTYPE Advise(IFileDialogEvents* pfde, DWORD* pdwCookie) noexcept override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) noexcept override;
    HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS fos) noexcept override;
    HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* pfos) noexcept override;
    HRESULT STDMETHODCALLTYPE SetDefaultFolder(IShellItem* psi) noexcept override;
    HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* psi) noexcept override;
    HRESULT STDMETHODCALLTYPE GetFolder(IShellItem** ppsi) noexcept override;
    HRESULT STDMETHODCALLTYPE GetCurrentSelection(IShellItem** ppsi) noexcept override;
    HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR pszName) noexcept override;
    HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR* pszName) noexcept override;
    HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR pszTitle) noexcept override;
    HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR pszText) noexcept override;
    HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE GetResult(IShellItem** ppsi) noexcept override;
    HRESULT STDMETHODCALLTYPE AddPlace(IShellItem* psi, FDAP fdap) noexcept override;
    HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR pszDefaultExtension) noexcept override;
    HRESULT STDMETHODCALLTYPE Close(HRESULT hr) noexcept override;
    HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID guid) noexcept override;
    HRESULT STDMETHODCALLTYPE ClearClientData() noexcept override;
    HRESULT STDMETHODCALLTYPE SetFilter(IShellItemFilter* pFilter) noexcept override;

    // IFileOpenDialog
    HRESULT STDMETHODCALLTYPE GetResults(IShellItemArray** ppenum) noexcept override;
    // This pair has no mode check of its own. A save dialog keeps hosts out by answering
    // IID_IFileOpenDialog with E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE GetSelectedItems(IShellItemArray** ppsai) noexcept override;

    // IFileSaveDialog
    HRESULT STDMETHODCALLTYPE SetSaveAsItem(IShellItem* psi) noexcept override;
    // The save methods mirror that: an open dialog refuses IID_IFileSaveDialog, so a host that
    // follows COM's rules reaches them in save mode only.
    HRESULT STDMETHODCALLTYPE SetProperties(IPropertyStore* pStore) noexcept override;
    HRESULT STDMETHODCALLTYPE SetCollectedProperties(IPropertyDescriptionList* pList,
                                                     BOOL fAppendDefault) noexcept override;
    HRESULT STDMETHODCALLTYPE GetProperties(IPropertyStore** ppStore) noexcept override;
    HRESULT STDMETHODCALLTYPE ApplyProperties(IShellItem* psi, IPropertyStore* pStore, HWND hwnd,
                                              IFileOperationProgressSink* pSink) noexcept override;

    // IFileDialog2
    HRESULT STDMETHODCALLTYPE SetCancelButtonLabel(LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE SetNavigationRoot(IShellItem* psi) noexcept override;

    // IFileDialogCustomize
    HRESULT STDMETHODCALLTYPE EnableOpenDropDown(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE AddMenu(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE AddPushButton(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE AddComboBox(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE AddRadioButtonList(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE AddCheckButton(DWORD dwIDCtl, LPCWSTR pszLabel,
                                             BOOL bChecked) noexcept override;
    HRESULT STDMETHODCALLTYPE AddEditBox(DWORD dwIDCtl, LPCWSTR pszText) noexcept override;
    HRESULT STDMETHODCALLTYPE AddSeparator(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE AddText(DWORD dwIDCtl, LPCWSTR pszText) noexcept override;
    HRESULT STDMETHODCALLTYPE SetControlLabel(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE GetControlState(DWORD dwIDCtl, CDCONTROLSTATEF* pdwState) noexcept override;
    HRESULT STDMETHODCALLTYPE SetControlState(DWORD dwIDCtl, CDCONTROLSTATEF dwState) noexcept override;
    HRESULT STDMETHODCALLTYPE GetEditBoxText(DWORD dwIDCtl, WCHAR** ppszText) noexcept override;
    HRESULT STDMETHODCALLTYPE SetEditBoxText(DWORD dwIDCtl, LPCWSTR pszText) noexcept override;
    HRESULT STDMETHODCALLTYPE GetCheckButtonState(DWORD dwIDCtl, BOOL* pbChecked) noexcept override;
    HRESULT STDMETHODCALLTYPE SetCheckButtonState(DWORD dwIDCtl, BOOL bChecked) noexcept override;
    HRESULT STDMETHODCALLTYPE AddControlItem(DWORD dwIDCtl, DWORD dwIDItem,
                                             LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE RemoveControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept override;
    HRESULT STDMETHODCALLTYPE RemoveAllControlItems(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE GetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                                  CDCONTROLSTATEF* pdwState) noexcept override;
    HRESULT STDMETHODCALLTYPE SetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                                  CDCONTROLSTATEF dwState) noexcept override;
    HRESULT STDMETHODCALLTYPE GetSelectedControlItem(DWORD dwIDCtl, DWORD* pdwIDItem) noexcept override;
    HRESULT STDMETHODCALLTYPE SetSelectedControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept override;
    HRESULT STDMETHODCALLTYPE StartVisualGroup(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE EndVisualGroup() noexcept override;
    HRESULT STDMETHODCALLTYPE MakeProminent(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE SetControlItemText(DWORD dwIDCtl, DWORD dwIDItem,
                                                 LPCWSTR pszLabel) noexcept override;

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) noexcept override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) noexcept override;

    // IObjectWithSite
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* pUnkSite) noexcept override;
    HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppvSite) noexcept override;

    // The owners together, as Show works on them; white-box tests reach the state through it too.
    DialogParts Parts() noexcept;

  private:
    // Private, so that only the object itself can end its life, in Release; a local variable or an
    // outside delete does not compile. The class is final, so "delete this" runs this destructor
    // although the COM interfaces have no virtual one.
    ~FileDialog();

    volatile LONG refCount_ = 1;
    // Declared before the owners that send through it or forward to it.
    RunSlot run_;
    // Members are built in the order declared here, whatever the initialiser list says, so run_
    // and systemDialog_ exist before the owners that receive them and are destroyed after them.
    SystemDialogLink systemDialog_;
    DialogSettings settings_;
    EventSinks sinks_;
    ControlSet controls_;
    // Stays after settings_, run_ and systemDialog_, since its constructor takes all three.
    PickerResults results_;
};

} // namespace orv
