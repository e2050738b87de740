// Show: who serves the call, the file manager's picker or the system's own dialog. The Shift key
// overrides every setting for one Show.
#include "picker/show.h"

#include "base/com_boundary.h"
#include "base/log.h"
#include "folders/host_program.h"
#include "picker/picker_run.h"
#include "folders/show_choice.h"
#include "text/utf.h"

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

} // namespace

HRESULT ShowDialog(DialogParts parts, HWND hwndOwner) noexcept
{
    // Refused for any Show on the stack: dropping a system dialog whose own Show is running would
    // destroy it under the host's feet.
    if (parts.runSlot.showInProgress())
        return E_UNEXPECTED;
    // A sink may release the host's last reference while the run still uses the object.
    ComPtr<IFileDialog> keepAlive(parts.self);
    return ComBoundary([&] {
        RunSlot::ShowScope scope(parts.runSlot);
        const DialogSettings& settings = parts.settings;
        WriteLog("Show %s owner=%p options=%lx types=%u", settings.isSave() ? "save" : "open",
                 static_cast<void*>(hwndOwner), static_cast<unsigned long>(settings.options()),
                 unsigned(settings.fileTypes().size()));
        parts.results.ClearForShow();
        parts.systemDialog.DropSystemDialog();
        std::wstring program = HostProgramKey();
        DialogChoice choice = ChooseDialog(program);
        if (choice.rule != ProgramRule::None)
            WriteLog("program rule for %s: %s", LoggableText(ToUtf8(program)).c_str(),
                     ProgramRuleText(choice.rule));
        if (choice.picker && !SystemDialogRequested())
        {
            RunOutcome outcome = RunPicker(parts, hwndOwner);
            if (outcome.end == RunEnd::Served)
                return outcome.result;
            WriteLog("falling back to Windows' dialog");
        }
        return parts.systemDialog.ShowSystemDialog(hwndOwner, parts.settings, parts.controls, parts.sinks);
    });
}

} // namespace orv
