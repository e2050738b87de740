// A host-side event sink that, from OnFolderChange, closes any dialog other than the one under test.
// The system dialog passes its own pointer there, ours passes the one under test, so a test that may
// reach the system dialog always ends instead of waiting for a user.
#pragma once

#include <shobjidl.h>

namespace orvtest
{

class ClosingSink final : public IFileDialogEvents
{
  public:
    // underTest: any interface of the dialog under test; closeWith: what Close is given.
    static ClosingSink* Create(IUnknown* underTest, HRESULT closeWith = E_ABORT);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* pfd) override;
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override
    {
        return S_OK;
    }

    // How many other dialogs this sink has closed.
    int closedOthers = 0;

  private:
    ClosingSink(IUnknown* underTest, HRESULT closeWith);
    ~ClosingSink();

    LONG refs_ = 1;
    IUnknown* underTest_ = nullptr; // identity pointer, not referenced
    HRESULT closeWith_;
};

} // namespace orvtest
