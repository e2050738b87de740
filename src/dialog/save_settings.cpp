// The settings of IFileSaveDialog and IFileDialog2. They reach an attached system dialog only through
// a query for the same interface.
#include "dialog/forwarding.h"
#include "picker/utf.h"
#include "server/com_boundary.h"

#include <propvarutil.h>
#include <shlguid.h>

namespace orv
{

HRESULT STDMETHODCALLTYPE FileDialog::SetSaveAsItem(IShellItem* psi) noexcept
{
    saveAsItem = psi;
    PassOnAs<IFileSaveDialog>(*this, [&](IFileSaveDialog* system) { system->SetSaveAsItem(psi); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetProperties(IPropertyStore* pStore) noexcept
{
    properties = pStore;
    PassOnAs<IFileSaveDialog>(*this, [&](IFileSaveDialog* system) { system->SetProperties(pStore); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetCollectedProperties(IPropertyDescriptionList* pList,
                                                             BOOL fAppendDefault) noexcept
{
    collectedProperties = pList;
    appendDefault = fAppendDefault;
    PassOnAs<IFileSaveDialog>(*this,
                              [&](IFileSaveDialog* system) { system->SetCollectedProperties(pList, fAppendDefault); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::GetProperties(IPropertyStore** ppStore) noexcept
{
    if (!ppStore)
        return E_POINTER;
    *ppStore = nullptr;
    if (systemDialog)
    {
        ComPtr<IFileSaveDialog> system;
        if (SUCCEEDED(systemDialog.As(&system)))
            return system->GetProperties(ppStore);
    }
    if (!properties)
        return E_UNEXPECTED;
    return properties.CopyTo(ppStore);
}

HRESULT STDMETHODCALLTYPE FileDialog::ApplyProperties(IShellItem* psi, IPropertyStore* pStore, HWND,
                                                      IFileOperationProgressSink*) noexcept
{
    if (!psi || !pStore)
        return E_INVALIDARG;
    ComPtr<IPropertyStore> target;
    HRESULT hr = psi->BindToHandler(nullptr, BHID_PropertyStore, IID_PPV_ARGS(&target));
    if (FAILED(hr))
    {
        ComPtr<IShellItem2> item2;
        if (FAILED(psi->QueryInterface(IID_PPV_ARGS(&item2))))
            return hr;
        hr = item2->GetPropertyStore(GPS_READWRITE, IID_PPV_ARGS(&target));
        if (FAILED(hr))
            return hr;
    }
    DWORD count = 0;
    if (FAILED(pStore->GetCount(&count)))
        count = 0;
    for (DWORD i = 0; i < count; ++i)
    {
        PROPERTYKEY key;
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(pStore->GetAt(i, &key)) && SUCCEEDED(pStore->GetValue(key, &value)))
            target->SetValue(key, value);
        PropVariantClear(&value);
    }
    return target->Commit();
}

HRESULT STDMETHODCALLTYPE FileDialog::SetCancelButtonLabel(LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] {
        cancelLabel = TextOf(pszLabel);
        PassOnAs<IFileDialog2>(*this, [&](IFileDialog2* system) { system->SetCancelButtonLabel(pszLabel); });
        SendToPicker({"cancel", ToUtf8(cancelLabel)});
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::SetNavigationRoot(IShellItem* psi) noexcept
{
    navigationRoot = psi;
    PassOnAs<IFileDialog2>(*this, [&](IFileDialog2* system) { system->SetNavigationRoot(psi); });
    return S_OK;
}

} // namespace orv
