// Calls into the host's sinks for what happens in the picker, and the combining of their answers.
#include "server/file_dialog.h"
#include "server/log.h"

namespace orv
{

namespace
{

// The module whose code the sink runs, named in the log so a vetoing sink can be traced to its maker.
void ModulePathOf(IUnknown* sink, char (&path)[MAX_PATH])
{
    // The lookup goes by an address inside the module. The reference count stays unchanged, so the
    // handle needs no FreeLibrary and serves only for the name query below.
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    // A COM object starts with the pointer to its function table, which normally lies in the
    // module that implements it. An address in no loaded module ends in the "?" text.
    const void* table = *reinterpret_cast<void* const*>(sink);
    HMODULE module = nullptr;
    if (GetModuleHandleExW(flags, static_cast<LPCWSTR>(table), &module) &&
        GetModuleFileNameA(module, path, MAX_PATH) != 0)
    {
        path[MAX_PATH - 1] = '\0';
        return;
    }
    path[0] = '?';
    path[1] = '\0';
}

// Asks each sink for the control events interface and skips those without it, since a host may
// handle dialog events only. The reference gained by the query is released after each call.
template <class Call> void EachControlSink(FileDialog& dialog, Call&& call)
{
    SinkSnapshot snapshot = dialog.HostSinks();
    snapshot.ForEach([&](IFileDialogEvents* sink) {
        ComPtr<IFileDialogControlEvents> events;
        if (SUCCEEDED(sink->QueryInterface(IID_PPV_ARGS(&events))) && events)
            call(events.Get());
    });
}

} // namespace

SinkSnapshot FileDialog::HostSinks()
{
    // Counts notifications, not sinks: one event sent to three sinks adds 1, and an event nobody
    // listens to adds nothing.
    if (!sinks.empty())
        ++sinkNotifications;
    return SinkSnapshot(sinks);
}

// The caller sets accepted beforehand; this only ever turns it to false. With the answers S_OK,
// S_FALSE, S_OK the third sink is not asked.
void FileDialog::NotifyFileOk(bool& accepted)
{
    IFileDialog* self = Identity();
    SinkSnapshot snapshot = HostSinks();
    snapshot.ForEach([&](IFileDialogEvents* sink) {
        if (!accepted)
            return;
        HRESULT hr = sink->OnFileOk(self);
        char path[MAX_PATH];
        ModulePathOf(sink, path);
        WriteLog("  OnFileOk sink %p (%s) -> %08lx", static_cast<void*>(sink), path,
                 static_cast<unsigned long>(hr));
        // Only S_FALSE is a veto. A sink that returns an error code does not stop the dialog from
        // closing.
        if (hr == S_FALSE)
            accepted = false;
    });
}

void FileDialog::NotifyFolderChanging(IShellItem* newFolder)
{
    IFileDialog* self = Identity();
    HostSinks().ForEach([&](IFileDialogEvents* sink) { sink->OnFolderChanging(self, newFolder); });
}

void FileDialog::NotifyFolderChange()
{
    IFileDialog* self = Identity();
    HostSinks().ForEach([&](IFileDialogEvents* sink) { sink->OnFolderChange(self); });
}

void FileDialog::NotifySelectionChange()
{
    IFileDialog* self = Identity();
    HostSinks().ForEach([&](IFileDialogEvents* sink) { sink->OnSelectionChange(self); });
}

void FileDialog::NotifyTypeChange()
{
    IFileDialog* self = Identity();
    HostSinks().ForEach([&](IFileDialogEvents* sink) { sink->OnTypeChange(self); });
}

// The last sink with a definite answer wins: accept followed by refuse gives refuse. When all
// leave the default, response keeps the caller's value.
void FileDialog::NotifyOverwrite(IShellItem* item, FDE_OVERWRITE_RESPONSE& response)
{
    IFileDialog* self = Identity();
    HostSinks().ForEach([&](IFileDialogEvents* sink) {
        // A failing sink is ignored, whatever it wrote.
        FDE_OVERWRITE_RESPONSE answer = FDEOR_DEFAULT;
        if (SUCCEEDED(sink->OnOverwrite(self, item, &answer)) && answer != FDEOR_DEFAULT)
            response = answer;
    });
}

void FileDialog::NotifyItemSelected(DWORD controlId, DWORD itemId)
{
    // Control events take the IFileDialogCustomize interface as their sender, unlike the dialog
    // events above, which pass Identity().
    IFileDialogCustomize* self = this;
    EachControlSink(*this, [&](IFileDialogControlEvents* events) {
        events->OnItemSelected(self, controlId, itemId);
    });
}

void FileDialog::NotifyButtonClicked(DWORD controlId)
{
    IFileDialogCustomize* self = this;
    EachControlSink(*this,
                    [&](IFileDialogControlEvents* events) { events->OnButtonClicked(self, controlId); });
}

void FileDialog::NotifyCheckButtonToggled(DWORD controlId, BOOL checked)
{
    IFileDialogCustomize* self = this;
    EachControlSink(*this, [&](IFileDialogControlEvents* events) {
        events->OnCheckButtonToggled(self, controlId, checked);
    });
}

void FileDialog::NotifyControlActivating(DWORD controlId)
{
    IFileDialogCustomize* self = this;
    EachControlSink(*this,
                    [&](IFileDialogControlEvents* events) { events->OnControlActivating(self, controlId); });
}

} // namespace orv
