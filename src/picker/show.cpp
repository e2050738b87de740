// Show: the picker run and its modal loop.
#include "server/file_dialog.h"
#include "server/not_built.h"

namespace orv
{

HRESULT STDMETHODCALLTYPE FileDialog::Show(HWND) noexcept
{
    return NotBuilt();
}

} // namespace orv
