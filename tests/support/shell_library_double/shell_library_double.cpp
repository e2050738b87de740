// The library double's server: its class factory, its library objects and the test's controls.
#include "support/shell_library_double/shell_library_double.h"

#include <new>

namespace
{

// Raised and lowered by Library's constructor and destructor, so it counts objects, not
// references; a leaked reference shows as a count that stays above zero.
LONG liveObjects = 0;
// Counts both references to the factory and LockServer calls, since the factory is a static object
// that has no lifetime count of its own.
LONG serverLocks = 0;
// Both slots own a reference, taken in Replace. While acceptedItem is null each load fails,
// because SameObject answers false for null.
IShellItem* acceptedItem = nullptr;
IShellItem* saveFolderItem = nullptr;

// Items are compared by COM identity, as the same item may come through another interface.
bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return false;
    IUnknown* identityA = nullptr;
    IUnknown* identityB = nullptr;
    a->QueryInterface(IID_PPV_ARGS(&identityA));
    b->QueryInterface(IID_PPV_ARGS(&identityB));
    // A failed query leaves its pointer null, and two nulls would compare equal; the check on
    // identityA keeps that from counting as a match.
    bool same = identityA && identityA == identityB;
    if (identityA)
        identityA->Release();
    if (identityB)
        identityB->Release();
    return same;
}

void Replace(IShellItem*& slot, IShellItem* item)
{
    // The new item is referenced before the old one is released: when both are the same object,
    // the other order could destroy it in between.
    if (item)
        item->AddRef();
    if (slot)
        slot->Release();
    slot = item;
}

class Library final : public IShellLibrary
{
  public:
    Library() { InterlockedIncrement(&liveObjects); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IShellLibrary))
            return E_NOINTERFACE;
        *ppv = static_cast<IShellLibrary*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return ULONG(left);
    }

    HRESULT STDMETHODCALLTYPE LoadLibraryFromItem(IShellItem* item, DWORD mode) override
    {
        if (mode != STGM_READ)
            return E_INVALIDARG;
        if (!SameObject(item, acceptedItem))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        loaded_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultSaveFolder(DEFAULTSAVEFOLDERTYPE type, REFIID riid,
                                                   void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!loaded_)
            return E_UNEXPECTED;
        if (type != DSFT_DETECT)
            return E_INVALIDARG;
        if (!saveFolderItem)
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return saveFolderItem->QueryInterface(riid, ppv);
    }

    HRESULT STDMETHODCALLTYPE LoadLibraryFromKnownFolder(REFKNOWNFOLDERID, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddFolder(IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFolder(IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFolders(LIBRARYFOLDERFILTER, REFIID, void** ppv) override
    {
        return None(ppv);
    }
    HRESULT STDMETHODCALLTYPE ResolveFolder(IShellItem*, DWORD, REFIID, void** ppv) override
    {
        return None(ppv);
    }
    HRESULT STDMETHODCALLTYPE SetDefaultSaveFolder(DEFAULTSAVEFOLDERTYPE, IShellItem*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOptions(LIBRARYOPTIONFLAGS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOptions(LIBRARYOPTIONFLAGS, LIBRARYOPTIONFLAGS) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFolderType(FOLDERTYPEID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFolderType(REFFOLDERTYPEID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIcon(LPWSTR* icon) override { return None(icon); }
    HRESULT STDMETHODCALLTYPE SetIcon(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save(IShellItem*, LPCWSTR, LIBRARYSAVEFLAGS, IShellItem** saved) override
    {
        return None(saved);
    }
    HRESULT STDMETHODCALLTYPE SaveInKnownFolder(REFKNOWNFOLDERID, LPCWSTR, LIBRARYSAVEFLAGS,
                                                IShellItem** saved) override
    {
        return None(saved);
    }

  private:
    // Private, so an object can end only through Release; a Library on the stack or a delete from
    // outside does not compile.
    ~Library() { InterlockedDecrement(&liveObjects); }

    // Clears the out-pointer before failing, as COM expects, so a caller that looks at it after
    // the failure finds null and not a stray value.
    template <class T> static HRESULT None(T** out)
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    // Starts at 1 for the creator, which CreateInstance gives back after its query.
    LONG refs_ = 1;
    bool loaded_ = false;
};

class Factory final : public IClassFactory
{
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // No delete at zero: the factory is static. Its references go into serverLocks, so
    // DllCanUnloadNow answers S_FALSE while a client holds the factory.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&serverLocks)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&serverLocks)); }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Library* library = new (std::nothrow) Library;
        if (!library)
            return E_OUTOFMEMORY;
        HRESULT hr = library->QueryInterface(riid, ppv);
        // Drops the creator's reference. After a successful query the count goes from 2 to 1, the
        // caller's; after a failed one it goes from 1 to 0, which deletes the object while *ppv
        // stays null.
        library->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&serverLocks);
        else
            InterlockedDecrement(&serverLocks);
        return S_OK;
    }
};

Factory factory;

} // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_ShellLibrary))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // S_FALSE keeps the DLL loaded while an object, a factory reference or a lock could still lead
    // to a call into its code.
    return liveObjects == 0 && serverLocks <= 0 ? S_OK : S_FALSE;
}

extern "C" void ShellLibraryDoubleAccept(IShellItem* library, IShellItem* defaultSaveFolder)
{
    Replace(acceptedItem, library);
    // A library with a null folder still loads, but GetDefaultSaveFolder then fails with
    // ERROR_NOT_FOUND.
    Replace(saveFolderItem, defaultSaveFolder);
}

extern "C" LONG ShellLibraryDoubleLiveObjects()
{
    return liveObjects;
}
