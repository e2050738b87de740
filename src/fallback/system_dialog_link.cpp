#include "fallback/system_dialog_link.h"

#include "base/log.h"

namespace orv
{

namespace
{

// Only the copy in the system directory: a comdlg32.dll beside the host must not run in its place.
// Never freed, since the dialog it makes outlives this call.
GetClassObjectFn SystemGetClassObject() noexcept
{
    HMODULE comdlg = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!comdlg)
        return nullptr;
    return reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(comdlg, "DllGetClassObject")));
}

// Straight from the module's class object: through COM activation both class ids lead back to us.
[[nodiscard]] HRESULT Create(GetClassObjectFn getClassObject, bool save, ComPtr<IFileDialog>& made)
{
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, IID_IClassFactory,
                                reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(nullptr, IID_IFileDialog,
                                   reinterpret_cast<void**>(made.ReleaseAndGetAddressOf()));
}

} // namespace

void SystemDialogLink::ReserveSinkPair()
{
    cookiePairs_.reserve(cookiePairs_.size() + 1);
}

void SystemDialogLink::AdviseSink(IFileDialogEvents* sink, DWORD ownCookie) noexcept
{
    // Through our own reference: the system dialog's Advise may run host code.
    ComPtr<IFileDialog> system = systemDialog_;
    DWORD systemCookie = 0;
    if (system && SUCCEEDED(system->Advise(sink, &systemCookie)) &&
        cookiePairs_.size() < cookiePairs_.capacity())
        cookiePairs_.push_back({ownCookie, systemCookie});
}

void SystemDialogLink::UnadviseSink(DWORD ownCookie) noexcept
{
    if (!systemDialog_)
        return;
    // Held and walked by index: the system dialog's Unadvise releases host code, which may call back.
    ComPtr<IFileDialog> system = systemDialog_;
    for (size_t i = 0; i < cookiePairs_.size(); ++i)
    {
        if (cookiePairs_[i].own == ownCookie)
            system->Unadvise(cookiePairs_[i].system);
    }
}

HRESULT SystemDialogLink::ShowSystemDialogThrough(HWND owner, const DialogSettings& settings,
                                                  const ControlSet& controls, const EventSinks& sinks,
                                                  GetClassObjectFn getClassObject)
{
    ComPtr<IFileDialog> system;
    HRESULT hr = getClassObject ? Create(getClassObject, settings.isSave(), system) : E_FAIL;
    if (FAILED(hr))
    {
        WriteLog("system dialog not made (error %08lx)", static_cast<unsigned long>(hr));
        systemDialog_.Reset();
        systemDialogLive_ = false;
        return hr;
    }
    systemDialog_ = system;
    const size_t pairsBefore = cookiePairs_.size();
    try
    {
        ReplaySettings(settings, controls, system.Get());
        // Pairs each of our cookies with the system dialog's, so that Unadvise can reach it later.
        cookiePairs_.reserve(cookiePairs_.size() + sinks.sinks().size());
        for (const SinkEntry& entry : sinks.sinks())
        {
            DWORD cookie = 0;
            if (SUCCEEDED(system->Advise(entry.sink.Get(), &cookie)))
                cookiePairs_.push_back({entry.cookie, cookie});
        }
    }
    catch (...)
    {
        // A half-made system dialog is not the one the host set up; we go on answering instead.
        systemDialog_.Reset();
        cookiePairs_.resize(pairsBefore);
        throw;
    }
    systemDialogLive_ = true;
    // Through our own reference, which nothing the host does meanwhile can drop.
    return system->Show(owner);
}

HRESULT SystemDialogLink::ShowSystemDialog(HWND owner, const DialogSettings& settings,
                                           const ControlSet& controls, const EventSinks& sinks)
{
    return ShowSystemDialogThrough(owner, settings, controls, sinks, SystemGetClassObject());
}

void SystemDialogLink::DropSystemDialog() noexcept
{
    if (systemDialog_)
    {
        for (const CookiePair& pair : cookiePairs_)
            systemDialog_->Unadvise(pair.system);
        systemDialog_.Reset();
    }
    systemDialogLive_ = false;
    cookiePairs_.clear();
}

void SystemDialogLink::AttachForTesting(ComPtr<IFileDialog> system, bool live, std::vector<CookiePair> pairs)
{
    systemDialog_ = std::move(system);
    systemDialogLive_ = live;
    cookiePairs_ = std::move(pairs);
}

} // namespace orv
