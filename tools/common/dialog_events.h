// The host's sink that does nothing with what it hears, for the tools' and the tests' sinks to derive
// from: every notification answers S_OK, a query is answered for IUnknown and IFileDialogEvents, and
// the references are counted. A sink overrides what it acts on, and its reference count when it keeps
// one of its own. Header-only, so that the tests, which build without the tools, include it too.
#pragma once

#include <windows.h>
#include <shobjidl.h>

namespace orvtools
{

class DialogEvents : public IFileDialogEvents
{
  public:
    DialogEvents(const DialogEvents&) = delete;
    DialogEvents& operator=(const DialogEvents&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IFileDialogEvents))
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IFileDialogEvents*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG count = InterlockedDecrement(&references_);
        if (count == 0 && lifetime_ == Lifetime::Counted)
            delete this;
        return ULONG(count);
    }

    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                               FDE_SHAREVIOLATION_RESPONSE*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override
    {
        return S_OK;
    }

  protected:
    enum class Lifetime
    {
        // Made with new; the last Release deletes it.
        Counted,
        // On its owner's stack or a member, outliving every reference: the count is only counted.
        Owned,
    };

    // The maker holds the first reference.
    explicit DialogEvents(Lifetime lifetime) : lifetime_(lifetime) {}
    virtual ~DialogEvents() = default;

  private:
    LONG references_ = 1;
    const Lifetime lifetime_;
};

} // namespace orvtools
