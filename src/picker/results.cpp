// The getters that answer from the picker's reported folder, selection and results.
#include "server/file_dialog.h"
#include "server/not_built.h"

namespace orv
{

HRESULT STDMETHODCALLTYPE FileDialog::GetFolder(IShellItem** ppsi) noexcept { return NotBuilt(ppsi); }
HRESULT STDMETHODCALLTYPE FileDialog::GetCurrentSelection(IShellItem** ppsi) noexcept { return NotBuilt(ppsi); }
HRESULT STDMETHODCALLTYPE FileDialog::GetResult(IShellItem** ppsi) noexcept { return NotBuilt(ppsi); }
HRESULT STDMETHODCALLTYPE FileDialog::GetResults(IShellItemArray** ppenum) noexcept { return NotBuilt(ppenum); }
HRESULT STDMETHODCALLTYPE FileDialog::GetSelectedItems(IShellItemArray** ppsai) noexcept { return NotBuilt(ppsai); }

} // namespace orv
