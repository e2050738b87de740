// Show: who serves the call, the file manager's picker or the system's own dialog. The Shift key
// overrides every setting for one Show.
#include "folders/host_program.h"
#include "picker/show_choice.h"
#include "picker/utf.h"
#include "server/com_boundary.h"
#include "server/file_dialog.h"
#include "server/log.h"

namespace orv
{

namespace
{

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
        resultLists.clear();
        selectionPaths.clear();
        DropSystemDialog();
        std::wstring program = HostProgramKey();
        DialogChoice choice = ChooseDialog(program);
        if (choice.rule != ProgramRule::None)
            WriteLog("program rule for %s: %s", LoggableText(ToUtf8(program)).c_str(), ProgramRuleText(choice.rule));
        if (choice.picker && !SystemDialogRequested())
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
