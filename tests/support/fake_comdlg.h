// Stand-ins for what the fallback gets from comdlg32: a DllGetClassObject whose class factory hands
// out a test's dialog, and a dialog that passes every call on to a RecordingDialog while letting a
// test refuse one sink's Advise or look at our dialog from inside Show.
#pragma once

#include "support/recording_dialog.h"

#include <shobjidl.h>

#include <functional>
#include <string>
#include <vector>

namespace fallbacktest
{

// What the fake DllGetClassObject and its factory do; reset by each test.
struct FakeComdlg
{
    HRESULT getResult = S_OK;
    HRESULT createResult = S_OK;
    // Queried for the interface CreateInstance is asked for.
    IUnknown* made = nullptr;
    // "DllGetClassObject(save,IClassFactory)", "CreateInstance(null,IFileDialog)".
    std::vector<std::string> calls;
    // References on the factory that were handed out and not yet released.
    LONG factoryRefs = 0;
};

extern FakeComdlg fakeComdlg;

HRESULT STDAPICALLTYPE FakeGetClassObject(REFCLSID clsid, REFIID iid, void** object);

class ProbeDialog final : public IFileDialog
{
  public:
    explicit ProbeDialog(orvtest::RecordingDialog& inner) : inner_(inner) {}
    ProbeDialog(const ProbeDialog&) = delete;
    ProbeDialog& operator=(const ProbeDialog&) = delete;

    // Runs first in Show, before the call reaches the recording dialog.
    std::function<void()> onShow;
    // Advise of this sink is recorded, writes a cookie, and still fails.
    IFileDialogEvents* refusedSink = nullptr;
    LONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }

    HRESULT STDMETHODCALLTYPE Show(HWND owner) override;
    HRESULT STDMETHODCALLTYPE Advise(IFileDialogEvents* sink, DWORD* cookie) override;

    HRESULT STDMETHODCALLTYPE SetFileTypes(UINT n, const COMDLG_FILTERSPEC* s) override
    {
        return D()->SetFileTypes(n, s);
    }
    HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT i) override { return D()->SetFileTypeIndex(i); }
    HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT* i) override { return D()->GetFileTypeIndex(i); }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD c) override { return D()->Unadvise(c); }
    HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS f) override { return D()->SetOptions(f); }
    HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* f) override { return D()->GetOptions(f); }
    HRESULT STDMETHODCALLTYPE SetDefaultFolder(IShellItem* i) override { return D()->SetDefaultFolder(i); }
    HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* i) override { return D()->SetFolder(i); }
    HRESULT STDMETHODCALLTYPE GetFolder(IShellItem** i) override { return D()->GetFolder(i); }
    HRESULT STDMETHODCALLTYPE GetCurrentSelection(IShellItem** i) override
    {
        return D()->GetCurrentSelection(i);
    }
    HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR n) override { return D()->SetFileName(n); }
    HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR* n) override { return D()->GetFileName(n); }
    HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR t) override { return D()->SetTitle(t); }
    HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR t) override { return D()->SetOkButtonLabel(t); }
    HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR t) override { return D()->SetFileNameLabel(t); }
    HRESULT STDMETHODCALLTYPE GetResult(IShellItem** i) override { return D()->GetResult(i); }
    HRESULT STDMETHODCALLTYPE AddPlace(IShellItem* i, FDAP f) override { return D()->AddPlace(i, f); }
    HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR e) override { return D()->SetDefaultExtension(e); }
    HRESULT STDMETHODCALLTYPE Close(HRESULT hr) override { return D()->Close(hr); }
    HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID g) override { return D()->SetClientGuid(g); }
    HRESULT STDMETHODCALLTYPE ClearClientData() override { return D()->ClearClientData(); }
    HRESULT STDMETHODCALLTYPE SetFilter(IShellItemFilter* f) override { return D()->SetFilter(f); }

  private:
    IFileDialog* D() { return inner_.AsDialog(); }
    orvtest::RecordingDialog& inner_;
};

} // namespace fallbacktest
