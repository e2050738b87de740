// The system's own dialog, when the file manager cannot serve.
#include "server/file_dialog.h"

namespace orv
{

HRESULT FileDialog::ShowSystemDialog(HWND)
{
    return E_NOTIMPL;
}

} // namespace orv
