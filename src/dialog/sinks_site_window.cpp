// The sink table, the site and the window.
#include "server/com_boundary.h"
#include "server/file_dialog.h"
#include "server/log.h"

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

HRESULT STDMETHODCALLTYPE FileDialog::Advise(IFileDialogEvents* pfde, DWORD* pdwCookie) noexcept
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
        if (systemDialog)
            cookiePairs.reserve(cookiePairs.size() + 1);
        // The cookie is handed out only once the entry is in the table.
        sinks.push_back({nextCookie, pfde});
        *pdwCookie = nextCookie++;
        if (systemDialog)
        {
            ComPtr<IFileDialog> system = systemDialog;
            DWORD systemCookie = 0;
            if (SUCCEEDED(system->Advise(pfde, &systemCookie)))
                cookiePairs.push_back({*pdwCookie, systemCookie});
        }
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::Unadvise(DWORD dwCookie) noexcept
{
    if (FindSink(sinks, dwCookie) == sinks.end())
        return E_INVALIDARG;

    if (systemDialog)
    {
        // Held and walked by index: the system dialog's Unadvise releases host code, which may call back.
        ComPtr<IFileDialog> system = systemDialog;
        for (size_t i = 0; i < cookiePairs.size(); ++i)
        {
            if (cookiePairs[i].own == dwCookie)
                system->Unadvise(cookiePairs[i].system);
        }
    }

    // Looked up again for the same reason; the table is settled before the sink's last release can run.
    auto found = FindSink(sinks, dwCookie);
    if (found == sinks.end())
        return S_OK;
    ComPtr<IFileDialogEvents> sink = std::move(found->sink);
    sinks.erase(found);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::GetWindow(HWND* phwnd) noexcept
{
    WriteLog("GetWindow");
    if (!phwnd)
        return E_POINTER;
    *phwnd = pickerWindow;
    if (systemDialog)
    {
        ComPtr<IOleWindow> window;
        if (SUCCEEDED(systemDialog.As(&window)))
            window->GetWindow(phwnd);
    }
    return *phwnd ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE FileDialog::ContextSensitiveHelp(BOOL) noexcept
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetSite(IUnknown* pUnkSite) noexcept
{
    site = pUnkSite;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::GetSite(REFIID riid, void** ppvSite) noexcept
{
    if (!ppvSite)
        return E_POINTER;
    *ppvSite = nullptr;
    // Held across the call: the site's QueryInterface may replace it.
    ComPtr<IUnknown> current = site;
    if (!current)
        return E_FAIL;
    return current->QueryInterface(riid, ppvSite);
}

} // namespace orv
