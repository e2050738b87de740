// A host-side event sink that, from OnFolderChange, closes any dialog other than the one under test.
// The system dialog passes its own pointer there, ours passes the one under test, so a test that may
// reach the system dialog always ends instead of waiting for a user.
#pragma once

#include "dialog_events.h"

#include <shobjidl.h>

namespace orvtest
{

// Made by Create with one reference; the last Release deletes it.
class ClosingSink final : public orvtools::DialogEvents
{
  public:
    // underTest: any interface of the dialog under test; closeWith: what Close is given.
    static ClosingSink* Create(IUnknown* underTest, HRESULT closeWith = E_ABORT);

    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* pfd) override;

    // How many other dialogs this sink has closed.
    int closedOthers = 0;

  private:
    ClosingSink(IUnknown* underTest, HRESULT closeWith);
    ~ClosingSink() override;

    IUnknown* underTest_ = nullptr; // identity pointer, not referenced
    HRESULT closeWith_;
};

} // namespace orvtest
