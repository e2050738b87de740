// Setters and getters of the dialog's settings, and Close.
#include "server/file_dialog.h"
#include "server/not_built.h"

namespace orv
{

HRESULT STDMETHODCALLTYPE FileDialog::SetFileTypes(UINT, const COMDLG_FILTERSPEC*) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetFileTypeIndex(UINT) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::GetFileTypeIndex(UINT* piFileType) noexcept { return NotBuilt(piFileType); }
HRESULT STDMETHODCALLTYPE FileDialog::SetOptions(FILEOPENDIALOGOPTIONS) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::GetOptions(FILEOPENDIALOGOPTIONS* pfos) noexcept { return NotBuilt(pfos); }
HRESULT STDMETHODCALLTYPE FileDialog::SetDefaultFolder(IShellItem*) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetFolder(IShellItem*) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetFileName(LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::GetFileName(LPWSTR* pszName) noexcept { return NotBuilt(pszName); }
HRESULT STDMETHODCALLTYPE FileDialog::SetTitle(LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetOkButtonLabel(LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetFileNameLabel(LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::AddPlace(IShellItem*, FDAP) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetDefaultExtension(LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::Close(HRESULT) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetClientGuid(REFGUID) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::ClearClientData() noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetFilter(IShellItemFilter*) noexcept { return NotBuilt(); }

HRESULT STDMETHODCALLTYPE FileDialog::SetSaveAsItem(IShellItem*) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetProperties(IPropertyStore*) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetCollectedProperties(IPropertyDescriptionList*, BOOL) noexcept
{
    return NotBuilt();
}
HRESULT STDMETHODCALLTYPE FileDialog::GetProperties(IPropertyStore** ppStore) noexcept { return NotBuilt(ppStore); }
HRESULT STDMETHODCALLTYPE FileDialog::ApplyProperties(IShellItem*, IPropertyStore*, HWND,
                                                      IFileOperationProgressSink*) noexcept
{
    return NotBuilt();
}

HRESULT STDMETHODCALLTYPE FileDialog::SetCancelButtonLabel(LPCWSTR) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::SetNavigationRoot(IShellItem*) noexcept { return NotBuilt(); }

} // namespace orv
