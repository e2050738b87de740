// Show: who serves the call, the file manager's picker or the system's own dialog.
#include "server/com_boundary.h"
#include "server/file_dialog.h"
#include "server/log.h"

namespace orv
{

namespace
{

bool PickerDisabled()
{
    DWORD value = 0;
    DWORD bytes = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\orv\\FilePicker", L"Disabled", RRF_RT_REG_DWORD, nullptr, &value,
                     &bytes) != ERROR_SUCCESS)
        return false;
    return value != 0;
}

bool KeyDown(int key)
{
    return GetKeyState(key) < 0;
}

// Shift alone asks for the system dialog. With Ctrl or Alt it is part of a shortcut such as
// Ctrl+Shift+S, which opened this dialog in the first place.
bool SystemDialogRequested()
{
    return KeyDown(VK_SHIFT) && !KeyDown(VK_CONTROL) && !KeyDown(VK_MENU);
}

class ShowScope
{
  public:
    explicit ShowScope(FileDialog& dialog) : dialog_(dialog) { dialog_.showInProgress = true; }
    ~ShowScope() { dialog_.showInProgress = false; }
    ShowScope(const ShowScope&) = delete;
    ShowScope& operator=(const ShowScope&) = delete;

  private:
    FileDialog& dialog_;
};

} // namespace

HRESULT STDMETHODCALLTYPE FileDialog::Show(HWND hwndOwner) noexcept
{
    // Refused for any Show on the stack: dropping a system dialog whose own Show is running would
    // destroy it under the host's feet.
    if (pickerActive || showInProgress)
        return E_UNEXPECTED;
    // A sink may release the host's last reference while the run still uses the object.
    ComPtr<IFileDialog> keepAlive(Identity());
    return ComBoundary([&] {
        ShowScope scope(*this);
        WriteLog("Show %s owner=%p options=%lx types=%u", isSave ? "save" : "open", static_cast<void*>(hwndOwner),
                 static_cast<unsigned long>(options), unsigned(fileTypes.size()));
        resultPaths.clear();
        selectionPaths.clear();
        DropSystemDialog();
        if (!PickerDisabled() && !SystemDialogRequested())
        {
            bool fallback = true;
            HRESULT hr = RunPicker(hwndOwner, fallback);
            if (!fallback)
                return hr;
            WriteLog("falling back to Windows' dialog");
        }
        return ShowSystemDialog(hwndOwner);
    });
}

} // namespace orv
