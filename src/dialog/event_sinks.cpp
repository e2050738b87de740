// Advise and Unadvise. A system dialog attached meanwhile gets the same sinks, paired by cookie.
#include "dialog/event_sinks.h"

#include "base/com_boundary.h"
#include "base/log.h"

#include <algorithm>

namespace orv
{

namespace
{

EventSinkTable::iterator FindSink(EventSinkTable& table, DWORD cookie)
{
    return std::find_if(table.begin(), table.end(),
                        [&](const SinkEntry& entry) { return entry.cookie == cookie; });
}

} // namespace

HRESULT EventSinks::Advise(IFileDialogEvents* pfde, DWORD* pdwCookie) noexcept
{
    WriteLog("Advise");
    if (pdwCookie)
        *pdwCookie = 0;
    if (!pfde || !pdwCookie)
        return E_INVALIDARG;
    return ComBoundary([&] {
        // An attached system dialog gets the sink too, paired like the ones it got at its creation,
        // so a sink advised while it runs hears its events. Room for the pair is made first: nothing
        // may throw once the system dialog holds the sink.
        const bool attached = system_.Attached() != nullptr;
        if (attached)
            system_.ReserveSinkPair();
        // The cookie is handed out only once the entry is in the table.
        sinks_.push_back({nextCookie_, pfde});
        *pdwCookie = nextCookie_++;
        if (attached)
            system_.AdviseSink(pfde, *pdwCookie);
        return S_OK;
    });
}

HRESULT EventSinks::Unadvise(DWORD dwCookie) noexcept
{
    if (FindSink(sinks_, dwCookie) == sinks_.end())
        return E_INVALIDARG;

    system_.UnadviseSink(dwCookie);

    // Looked up again: the system dialog's Unadvise releases host code, which may call back. The
    // table is settled before the sink's last release can run.
    auto found = FindSink(sinks_, dwCookie);
    if (found == sinks_.end())
        return S_OK;
    ComPtr<IFileDialogEvents> sink = std::move(found->sink);
    sinks_.erase(found);
    return S_OK;
}

void EventSinks::ReleaseInterfaces() noexcept
{
    for (SinkEntry& entry : sinks_)
        entry.sink.Reset();
}

} // namespace orv
