// Identity, reference counting, construction and destruction of the dialog object.
#include "server/file_dialog.h"

#include "base/log.h"
#include "base/module_state.h"
#include "server/class_ids.h"

namespace orv
{

FileDialog::FileDialog(bool save) noexcept
    : settings_(save, run_, systemDialog_), sinks_(systemDialog_), controls_(run_, systemDialog_),
      results_(settings_, run_, systemDialog_)
{
    InterlockedIncrement(&LiveObjectCount);
}

FileDialog::~FileDialog()
{
    // Interface references go first, in a fixed order, while the object still counts as alive: their
    // releases run host code and the system dialog's. Plain members are freed after the counter moved.
    sinks_.ReleaseInterfaces();
    settings_.ReleaseInterfaces();
    systemDialog_.DropSystemDialog();
    InterlockedDecrement(&LiveObjectCount);
}

DialogParts FileDialog::Parts() noexcept
{
    return {Identity(), this, settings_, sinks_, controls_, results_, systemDialog_, run_};
}

IFileDialog* FileDialog::Identity() noexcept
{
    if (settings_.isSave())
        return static_cast<IFileSaveDialog*>(this);
    return static_cast<IFileOpenDialog*>(this);
}

HRESULT STDMETHODCALLTYPE FileDialog::QueryInterface(REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;

    void* found = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IModalWindow) ||
        IsEqualIID(riid, IID_IFileDialog))
        found = Identity();
    else if (IsEqualIID(riid, IID_IFileOpenDialog))
        found = settings_.isSave() ? nullptr : static_cast<IFileOpenDialog*>(this);
    else if (IsEqualIID(riid, IID_IFileSaveDialog))
        found = settings_.isSave() ? static_cast<IFileSaveDialog*>(this) : nullptr;
    else if (IsEqualIID(riid, IID_IFileDialog2))
        found = static_cast<IFileDialog2*>(this);
    else if (IsEqualIID(riid, IID_IFileDialogCustomize) || IsEqualIID(riid, kIidFileDialogCustomizeAlt))
        found = static_cast<IFileDialogCustomize*>(this);
    else if (IsEqualIID(riid, IID_IOleWindow))
        found = static_cast<IOleWindow*>(this);
    else if (IsEqualIID(riid, IID_IObjectWithSite))
        found = static_cast<IObjectWithSite*>(this);

    if (!found)
    {
        try
        {
            WriteLog("QueryInterface %s: no", GuidToText(riid).c_str());
        }
        catch (...)
        {
            // The refusal stands without its log line.
        }
        return E_NOINTERFACE;
    }
    *ppv = found;
    InterlockedIncrement(&refCount_);
    return S_OK;
}

ULONG STDMETHODCALLTYPE FileDialog::AddRef() noexcept
{
    return ULONG(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE FileDialog::Release() noexcept
{
    LONG count = InterlockedDecrement(&refCount_);
    if (count == 0)
        delete this;
    return ULONG(count);
}

} // namespace orv
