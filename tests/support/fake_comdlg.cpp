#include "support/fake_comdlg.h"

namespace fallbacktest
{

FakeComdlg fakeComdlg;

namespace
{

class Factory final : public IClassFactory
{
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++fakeComdlg.factoryRefs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--fakeComdlg.factoryRefs); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        fakeComdlg.calls.push_back(std::string("CreateInstance(") + (outer ? "outer" : "null") + "," +
                                   (IsEqualIID(riid, IID_IFileDialog) ? "IFileDialog" : "other") + ")");
        *ppv = nullptr;
        if (FAILED(fakeComdlg.createResult))
            return fakeComdlg.createResult;
        return fakeComdlg.made->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

const char* ClassName(REFCLSID clsid)
{
    if (IsEqualCLSID(clsid, CLSID_FileSaveDialog))
        return "save";
    if (IsEqualCLSID(clsid, CLSID_FileOpenDialog))
        return "open";
    return "other";
}

} // namespace

HRESULT STDAPICALLTYPE FakeGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    fakeComdlg.calls.push_back(std::string("DllGetClassObject(") + ClassName(clsid) + "," +
                               (IsEqualIID(iid, IID_IClassFactory) ? "IClassFactory" : "other") + ")");
    *object = nullptr;
    if (FAILED(fakeComdlg.getResult))
        return fakeComdlg.getResult;
    return factory.QueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE ProbeDialog::QueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IModalWindow) ||
        IsEqualIID(riid, IID_IFileDialog))
    {
        *ppv = static_cast<IFileDialog*>(this);
        AddRef();
        return S_OK;
    }
    return inner_.QueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE ProbeDialog::Show(HWND owner)
{
    if (onShow)
        onShow();
    return D()->Show(owner);
}

HRESULT STDMETHODCALLTYPE ProbeDialog::Advise(IFileDialogEvents* sink, DWORD* cookie)
{
    HRESULT hr = D()->Advise(sink, cookie);
    if (sink != refusedSink)
        return hr;
    *cookie = 0xBAD;
    return E_FAIL;
}

} // namespace fallbacktest
