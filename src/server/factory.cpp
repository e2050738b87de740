// Class factory methods. The factories are static, so AddRef and Release only move the factory's
// reference count, which keeps the module loaded like a lock.
#include "server/factory.h"

#include "base/com_boundary.h"
#include "server/file_dialog.h"
#include "base/log.h"
#include "base/module_state.h"

#include <new>

namespace orv
{

Factory OpenFactory(false);
Factory SaveFactory(true);

HRESULT STDMETHODCALLTYPE Factory::QueryInterface(REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
    {
        *ppv = static_cast<IClassFactory*>(this);
        InterlockedIncrement(&references_);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Factory::AddRef() noexcept
{
    InterlockedIncrement(&references_);
    return 2;
}

ULONG STDMETHODCALLTYPE Factory::Release() noexcept
{
    DecrementAboveZero(references_);
    return 1;
}

HRESULT STDMETHODCALLTYPE Factory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return ComBoundary([&] {
        WriteLog("CreateInstance %s %s", isSave_ ? "save" : "open", GuidToText(riid).c_str());
        FileDialog* dialog = new (std::nothrow) FileDialog(isSave_);
        if (!dialog)
            return E_OUTOFMEMORY;
        HRESULT hr = dialog->QueryInterface(riid, ppv);
        // Drops the construction reference; a failed query destroys the object here.
        dialog->Release();
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE Factory::LockServer(BOOL fLock) noexcept
{
    if (fLock)
        InterlockedIncrement(&ModuleLockCount);
    else
        DecrementAboveZero(ModuleLockCount);
    return S_OK;
}

} // namespace orv
