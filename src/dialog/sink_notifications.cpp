// Calls into the host's sinks for what happens in the picker, and the combining of their answers.
#include "base/log.h"
#include "dialog/event_sinks.h"

namespace orv
{

namespace
{

// The module whose code the sink runs, named in the log so a vetoing sink can be traced to its maker.
void ModulePathOf(IUnknown* sink, char (&path)[MAX_PATH])
{
    // The first flag makes the second argument an address inside a module rather than a name. The
    // other leaves the module's reference count alone, so no FreeLibrary is owed.
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    // A COM object begins with the pointer to its method table. That table normally lies in the
    // image of the module that implements the object, so its address is enough to find the module.
    const void* table = *reinterpret_cast<void* const*>(sink);
    HMODULE module = nullptr;
    if (GetModuleHandleExW(flags, static_cast<LPCWSTR>(table), &module) &&
        GetModuleFileNameA(module, path, MAX_PATH) != 0)
    {
        path[MAX_PATH - 1] = '\0';
        return;
    }
    // The log line still needs a text when the address belongs to no loaded module or the path
    // cannot be read.
    path[0] = '?';
    path[1] = '\0';
}

// Sinks are registered as IFileDialogEvents, so control events need a query on each round. A sink
// that does not implement them is skipped, and `events` holds a reference for the length of the
// call.
template <class Call> void EachControlSink(EventSinks& sinks, Call&& call)
{
    SinkSnapshot snapshot = sinks.HostSinks();
    snapshot.ForEach([&](IFileDialogEvents* sink) {
        ComPtr<IFileDialogControlEvents> events;
        if (SUCCEEDED(sink->QueryInterface(IID_PPV_ARGS(&events))) && events)
            call(events.Get());
    });
}

} // namespace

SinkSnapshot EventSinks::HostSinks()
{
    // Counts rounds, not sinks: with three sinks advised one event adds 1, and with none it adds
    // nothing. A control event counts even if no sink implements the control interface.
    if (!sinks_.empty())
        ++sinkNotifications_;
    return SinkSnapshot(sinks_);
}

// `accepted` is both input and result: the caller sets it to true beforehand, and a false on entry
// means no sink is asked. If the first of three sinks returns S_OK and the second S_FALSE, the
// third is never called.
void EventSinks::NotifyFileOk(IFileDialog* self, bool& accepted)
{
    SinkSnapshot snapshot = HostSinks();
    snapshot.ForEach([&](IFileDialogEvents* sink) {
        // The callback returns nothing, so it cannot end the walk; the remaining sinks are passed
        // over one by one.
        if (!accepted)
            return;
        HRESULT hr = sink->OnFileOk(self);
        char path[MAX_PATH];
        ModulePathOf(sink, path);
        WriteLog("  OnFileOk sink %p (%s) -> %08lx", static_cast<void*>(sink), path,
                 static_cast<unsigned long>(hr));
        // Compared exactly, because S_FALSE is a success code that SUCCEEDED would let through. An
        // error such as E_FAIL does not veto.
        if (hr == S_FALSE)
            accepted = false;
    });
}

void EventSinks::NotifyFolderChanging(IFileDialog* self, IShellItem* newFolder)
{
    HostSinks().ForEach([&](IFileDialogEvents* sink) { sink->OnFolderChanging(self, newFolder); });
}

void EventSinks::NotifyFolderChange(IFileDialog* self)
{
    HostSinks().ForEach([&](IFileDialogEvents* sink) { sink->OnFolderChange(self); });
}

void EventSinks::NotifySelectionChange(IFileDialog* self)
{
    HostSinks().ForEach([&](IFileDialogEvents* sink) { sink->OnSelectionChange(self); });
}

void EventSinks::NotifyTypeChange(IFileDialog* self)
{
    HostSinks().ForEach([&](IFileDialogEvents* sink) { sink->OnTypeChange(self); });
}

void EventSinks::NotifyOverwrite(IFileDialog* self, IShellItem* item, FDE_OVERWRITE_RESPONSE& response)
{
    HostSinks().ForEach([&](IFileDialogEvents* sink) {
        // A failing sink is ignored, whatever it wrote.
        FDE_OVERWRITE_RESPONSE answer = FDEOR_DEFAULT;
        // The last sink with a definite answer wins: FDEOR_ACCEPT followed by FDEOR_REFUSE gives
        // refuse, and a later FDEOR_DEFAULT changes nothing. If no sink decides, `response` keeps
        // the caller's value.
        if (SUCCEEDED(sink->OnOverwrite(self, item, &answer)) && answer != FDEOR_DEFAULT)
            response = answer;
    });
}

void EventSinks::NotifyItemSelected(IFileDialogCustomize* self, DWORD controlId, DWORD itemId)
{
    EachControlSink(
        *this, [&](IFileDialogControlEvents* events) { events->OnItemSelected(self, controlId, itemId); });
}

void EventSinks::NotifyButtonClicked(IFileDialogCustomize* self, DWORD controlId)
{
    EachControlSink(*this,
                    [&](IFileDialogControlEvents* events) { events->OnButtonClicked(self, controlId); });
}

void EventSinks::NotifyCheckButtonToggled(IFileDialogCustomize* self, DWORD controlId, BOOL checked)
{
    EachControlSink(*this, [&](IFileDialogControlEvents* events) {
        events->OnCheckButtonToggled(self, controlId, checked);
    });
}

// The sinks are called in turn before this returns, so what a host changes through `self` during
// the call is in place when the caller goes on.
void EventSinks::NotifyControlActivating(IFileDialogCustomize* self, DWORD controlId)
{
    EachControlSink(*this,
                    [&](IFileDialogControlEvents* events) { events->OnControlActivating(self, controlId); });
}

} // namespace orv
