// The settings of IFileSaveDialog and IFileDialog2. They reach an attached system dialog only through
// a query for the same interface.
#include "base/com_boundary.h"
#include "dialog/dialog_settings.h"
#include "dialog/forwarding.h"
#include "text/utf.h"

#include <propvarutil.h>
#include <shlguid.h>

namespace orv
{

HRESULT DialogSettings::SetSaveAsItem(IShellItem* psi) noexcept
{
    // The item is stored even when no system dialog is attached, so a later replay can still hand
    // it over.
    saveAsItem_ = psi;
    PassOnAs<IFileSaveDialog>(system_, [&](IFileSaveDialog* system) { system->SetSaveAsItem(psi); });
    return S_OK;
}

HRESULT DialogSettings::SetProperties(IPropertyStore* pStore) noexcept
{
    properties_ = pStore;
    PassOnAs<IFileSaveDialog>(system_, [&](IFileSaveDialog* system) { system->SetProperties(pStore); });
    return S_OK;
}

HRESULT DialogSettings::SetCollectedProperties(IPropertyDescriptionList* pList, BOOL fAppendDefault) noexcept
{
    collectedProperties_ = pList;
    appendDefault_ = fAppendDefault;
    PassOnAs<IFileSaveDialog>(
        system_, [&](IFileSaveDialog* system) { system->SetCollectedProperties(pList, fAppendDefault); });
    return S_OK;
}

// An attached dialog that answers for IFileSaveDialog has the last word: its HRESULT is returned
// even when it fails. The stored property store answers only when no dialog is attached or the
// query is refused.
HRESULT DialogSettings::GetProperties(IPropertyStore** ppStore) noexcept
{
    if (!ppStore)
        return E_POINTER;
    *ppStore = nullptr;
    if (IFileDialog* attached = system_.Attached())
    {
        ComPtr<IFileSaveDialog> system;
        if (SUCCEEDED(attached->QueryInterface(IID_PPV_ARGS(&system))))
            return system->GetProperties(ppStore);
    }
    // Nothing was ever stored, or null was; `*ppStore` is already null here.
    if (!properties_)
        return E_UNEXPECTED;
    return properties_.CopyTo(ppStore);
}

// Writes straight to the item's own property store; neither `properties_` nor an attached system
// dialog takes part.
HRESULT DialogSettings::ApplyProperties(IShellItem* psi, IPropertyStore* pStore) noexcept
{
    if (!psi || !pStore)
        return E_INVALIDARG;
    ComPtr<IPropertyStore> target;
    HRESULT hr = psi->BindToHandler(nullptr, BHID_PropertyStore, IID_PPV_ARGS(&target));
    if (FAILED(hr))
    {
        // Second way to a writable store. If the item has no IShellItem2, the caller gets the
        // error of the first attempt, otherwise that of the second.
        ComPtr<IShellItem2> item2;
        if (FAILED(psi->QueryInterface(IID_PPV_ARGS(&item2))))
            return hr;
        hr = item2->GetPropertyStore(GPS_READWRITE, IID_PPV_ARGS(&target));
        if (FAILED(hr))
            return hr;
    }
    DWORD count = 0;
    // An unreadable count is taken as 0: the loop is skipped and Commit still runs.
    if (FAILED(pStore->GetCount(&count)))
        count = 0;
    for (DWORD i = 0; i < count; ++i)
    {
        PROPERTYKEY key;
        PROPVARIANT value;
        // Makes the PropVariantClear below valid even when GetAt fails and GetValue never fills
        // the value.
        PropVariantInit(&value);
        // A property that cannot be read or set is passed over; the HRESULT comes from Commit
        // alone.
        if (SUCCEEDED(pStore->GetAt(i, &key)) && SUCCEEDED(pStore->GetValue(key, &value)))
            target->SetValue(key, value);
        PropVariantClear(&value);
    }
    return target->Commit();
}

HRESULT DialogSettings::SetCancelButtonLabel(LPCWSTR pszLabel) noexcept
{
    return ComBoundary([&] {
        cancelLabel_ = TextOf(pszLabel);
        PassOnAs<IFileDialog2>(system_,
                               [&](IFileDialog2* system) { system->SetCancelButtonLabel(pszLabel); });
        picker_.SendToPicker({"cancel", ToUtf8(cancelLabel_)});
        return S_OK;
    });
}

HRESULT DialogSettings::SetNavigationRoot(IShellItem* psi) noexcept
{
    navigationRoot_ = psi;
    PassOnAs<IFileDialog2>(system_, [&](IFileDialog2* system) { system->SetNavigationRoot(psi); });
    return S_OK;
}

} // namespace orv
