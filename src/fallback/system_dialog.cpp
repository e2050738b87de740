// The system's own dialog, when the file manager cannot serve: made from comdlg32's class object,
// given every setting, control and sink of ours, and shown. It stays attached after its Show so that
// the host's later calls reach the dialog the user saw.
#include "fallback/system_dialog.h"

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
HRESULT Create(GetClassObjectFn getClassObject, bool save, ComPtr<IFileDialog>& made)
{
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, IID_IClassFactory,
                                reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(nullptr, IID_IFileDialog,
                                   reinterpret_cast<void**>(made.ReleaseAndGetAddressOf()));
}

// Pairs each of our cookies with the system dialog's, so that Unadvise can reach it later.
void RegisterSinks(FileDialog& dialog, IFileDialog* system)
{
    dialog.cookiePairs.reserve(dialog.cookiePairs.size() + dialog.sinks.size());
    for (const SinkEntry& entry : dialog.sinks)
    {
        DWORD cookie = 0;
        if (SUCCEEDED(system->Advise(entry.sink.Get(), &cookie)))
            dialog.cookiePairs.push_back({entry.cookie, cookie});
    }
}

} // namespace

HRESULT ShowSystemDialogThrough(FileDialog& dialog, HWND owner, GetClassObjectFn getClassObject)
{
    ComPtr<IFileDialog> system;
    HRESULT hr = getClassObject ? Create(getClassObject, dialog.isSave, system) : E_FAIL;
    if (FAILED(hr))
    {
        dialog.systemDialog.Reset();
        dialog.systemDialogLive = false;
        return hr;
    }
    dialog.systemDialog = system;
    const size_t pairsBefore = dialog.cookiePairs.size();
    try
    {
        ReplaySettings(dialog, system.Get());
        RegisterSinks(dialog, system.Get());
    }
    catch (...)
    {
        // A half-made system dialog is not the one the host set up; we go on answering instead.
        dialog.systemDialog.Reset();
        dialog.cookiePairs.resize(pairsBefore);
        throw;
    }
    dialog.systemDialogLive = true;
    // Through our own reference, which nothing the host does meanwhile can drop.
    return system->Show(owner);
}

HRESULT FileDialog::ShowSystemDialog(HWND owner)
{
    return ShowSystemDialogThrough(*this, owner, SystemGetClassObject());
}

void FileDialog::DropSystemDialog() noexcept
{
    if (systemDialog)
    {
        for (const CookiePair& pair : cookiePairs)
            systemDialog->Unadvise(pair.system);
        systemDialog.Reset();
    }
    systemDialogLive = false;
    cookiePairs.clear();
}

} // namespace orv
