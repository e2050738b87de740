// A shell item double: no display name but the file-system path it is given (none by default, so it
// has no path text), a property store handed out by BindToHandler or, as IShellItem2, by
// GetPropertyStore, and counted references.
#pragma once

#include <propsys.h>
#include <shobjidl.h>

#include <cstring>
#include <string>
#include <vector>

namespace orvtest
{

// A writable property store that records what is written to it.
class RecordingStore final : public IPropertyStore
{
  public:
    // Clearing the out pointer before the id is checked means a refused query leaves null behind.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPropertyStore))
            return E_NOINTERFACE;
        *ppv = static_cast<IPropertyStore*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    // Never deletes, so a test can still read refs after the last release; whoever made the store
    // owns its memory.
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    // Reports an empty store even after SetValue; what was written is seen only through the
    // written member.
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY, PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        // ulVal is read only when the type says it is the valid union member. A VT_UI4 of 5 is
        // recorded as 5, a VT_BOOL as 0xFFFFFFFF.
        written.push_back({key, value.vt == VT_UI4 ? value.ulVal : 0xFFFFFFFF});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override
    {
        // Counted before the result is chosen, so failed commits count too.
        ++commits;
        return commitResult;
    }

    // One SetValue call. Entries keep call order and repeats: setting the same key twice gives two
    // of them.
    struct Written
    {
        PROPERTYKEY key;
        ULONG value;
    };
    std::vector<Written> written;
    int commits = 0;
    // Set a failure code here to make Commit fail; the recorded writes stay.
    HRESULT commitResult = S_OK;
    // Starts with the owner's own reference, so a value of 1 at the end means that every reference
    // taken was given back.
    long refs = 1;
};

// One object serves as IShellItem and IShellItem2, since the second derives from the first. Tests
// steer it through the public members, which are read at each call and so can be changed between
// calls.
class FakeItem final : public IShellItem2
{
  public:
    // asItem2: whether the item answers IShellItem2.
    explicit FakeItem(bool asItem2 = false) : asItem2_(asItem2) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Without asItem2 the query for IShellItem2 is refused, which leaves a caller
        // BindToHandler as the way to the store.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellItem) ||
            (asItem2_ && IsEqualIID(riid, IID_IShellItem2)))
        {
            *ppv = static_cast<IShellItem2*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    // Only counts, as in RecordingStore: the item's owner frees it.
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }

    // IShellItem
    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // A caller gets the store only if store is set and bindResult is a success code; by
        // default neither holds. The query then adds a reference that the caller must release.
        if (FAILED(bindResult) || !store)
            return bindResult;
        return store->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE GetParent(IShellItem** parent) override
    {
        *parent = nullptr;
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN form, LPWSTR* name) override
    {
        *name = nullptr;
        // Any other form fails even when a path is set, so code that asks for a different name
        // must cope without one.
        if (form != SIGDN_FILESYSPATH || fileSystemPath.empty())
            return E_FAIL;
        // The terminator is counted: a path of 4 characters needs 5 * 2 = 10 bytes. The caller
        // frees the copy with CoTaskMemFree.
        size_t bytes = (fileSystemPath.size() + 1) * sizeof(wchar_t);
        *name = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!*name)
            return E_OUTOFMEMORY;
        memcpy(*name, fileSystemPath.c_str(), bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF, SFGAOF* attributes) override
    {
        *attributes = 0;
        // S_FALSE tells the caller that the attributes returned are not all those it asked about.
        return S_FALSE;
    }
    // Equality is by object, not by path: two items with the same fileSystemPath compare as
    // different. The order is 1 in either direction, so it is no use for sorting.
    HRESULT STDMETHODCALLTYPE Compare(IShellItem* other, SICHINTF, int* order) override
    {
        *order = other == this ? 0 : 1;
        return *order == 0 ? S_OK : S_FALSE;
    }

    // IShellItem2: only GetPropertyStore does anything.
    HRESULT STDMETHODCALLTYPE GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // Has its own result code, so a test can let this route fail while BindToHandler hands out
        // the same store, or the reverse.
        if (FAILED(storeResult) || !store)
            return storeResult;
        return store->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE GetPropertyStoreWithCreateObject(GETPROPERTYSTOREFLAGS, IUnknown*, REFIID,
                                                               void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyStoreForKeys(const PROPERTYKEY*, UINT, GETPROPERTYSTOREFLAGS, REFIID,
                                                      void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Update(IBindCtx*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProperty(REFPROPERTYKEY, PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCLSID(REFPROPERTYKEY, CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFileTime(REFPROPERTYKEY, FILETIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInt32(REFPROPERTYKEY, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetString(REFPROPERTYKEY, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUInt32(REFPROPERTYKEY, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUInt64(REFPROPERTYKEY, ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBool(REFPROPERTYKEY, BOOL*) override { return E_NOTIMPL; }

    std::wstring fileSystemPath;
    // Not counted by the item: the test keeps the store alive for as long as the item may hand it
    // out.
    IPropertyStore* store = nullptr;
    HRESULT bindResult = E_NOTIMPL;
    HRESULT storeResult = E_NOTIMPL;
    long refs = 1;

  private:
    bool asItem2_;
};

} // namespace orvtest
