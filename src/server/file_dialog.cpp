// Identity, reference counting, construction and destruction of the dialog object.
#include "server/file_dialog.h"

#include "server/class_ids.h"
#include "server/log.h"
#include "server/module.h"

namespace orv
{

FileDialog::FileDialog(bool save) noexcept
    : isSave(save), options(save ? kSaveDefaultOptions : kOpenDefaultOptions)
{
    InterlockedIncrement(&LiveObjectCount);
}

FileDialog::~FileDialog()
{
    // Interface references go first, in a fixed order; plain members are freed after the counter moved.
    for (SinkEntry& entry : sinks)
        entry.sink.Reset();
    for (Place& place : places)
        place.item.Reset();
    defaultFolder.Reset();
    folder.Reset();
    saveAsItem.Reset();
    navigationRoot.Reset();
    site.Reset();
    properties.Reset();
    collectedProperties.Reset();
    DropSystemDialog();
    InterlockedDecrement(&LiveObjectCount);
}

IFileDialog* FileDialog::Identity() noexcept
{
    if (isSave)
        return static_cast<IFileSaveDialog*>(this);
    return static_cast<IFileOpenDialog*>(this);
}

HRESULT STDMETHODCALLTYPE FileDialog::QueryInterface(REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;

    void* found = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IModalWindow) || IsEqualIID(riid, IID_IFileDialog))
        found = Identity();
    else if (IsEqualIID(riid, IID_IFileOpenDialog))
        found = isSave ? nullptr : static_cast<IFileOpenDialog*>(this);
    else if (IsEqualIID(riid, IID_IFileSaveDialog))
        found = isSave ? static_cast<IFileSaveDialog*>(this) : nullptr;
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
    InterlockedIncrement(&refCount);
    return S_OK;
}

ULONG STDMETHODCALLTYPE FileDialog::AddRef() noexcept
{
    return ULONG(InterlockedIncrement(&refCount));
}

ULONG STDMETHODCALLTYPE FileDialog::Release() noexcept
{
    LONG count = InterlockedDecrement(&refCount);
    if (count == 0)
        delete this;
    return ULONG(count);
}

} // namespace orv
