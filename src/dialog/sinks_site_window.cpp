// The sink table, the site and the window.
#include "server/file_dialog.h"
#include "server/not_built.h"

namespace orv
{

HRESULT STDMETHODCALLTYPE FileDialog::Advise(IFileDialogEvents*, DWORD* pdwCookie) noexcept
{
    return NotBuilt(pdwCookie);
}
HRESULT STDMETHODCALLTYPE FileDialog::Unadvise(DWORD) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::GetWindow(HWND* phwnd) noexcept { return NotBuilt(phwnd); }

HRESULT STDMETHODCALLTYPE FileDialog::ContextSensitiveHelp(BOOL) noexcept
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetSite(IUnknown*) noexcept { return NotBuilt(); }
HRESULT STDMETHODCALLTYPE FileDialog::GetSite(REFIID, void** ppvSite) noexcept { return NotBuilt(ppvSite); }

} // namespace orv
