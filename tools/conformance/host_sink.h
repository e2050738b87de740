// The host that the conformance command plays: the sinks of a real dialog of the library, doing what
// its options ask (refuse OnFileOk, answer the overwrite question, change settings and controls while
// the picker is open), probing the picker's window from inside its notifications as hosts do, and
// counting what it did so that a run can say which of these it exercised.
#pragma once

#include "dialog_events.h"

#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <string>

namespace conformance
{

struct HostOptions
{
    // OnFileOk refuses the first "ok" that reaches it.
    bool refuseOk = false;
    // The answer of OnOverwrite: FDEOR_ACCEPT, FDEOR_REFUSE or FDEOR_DEFAULT (the file manager asks).
    FDE_OVERWRITE_RESPONSE overwrite = FDEOR_ACCEPT;
    bool overwriteGiven = false;
    // At the first folder change ("ready"): new title and labels, the start folder again, and the
    // name, type and default extension below.
    bool live = false;
    // At the first folder change: a control relabelled, an item added and one removed, a control hidden.
    bool controls = false;
    // Right after "ready": WM_CLOSE to the window it named, as a host's code posts it when the
    // dialog's owner goes; "cancel" must follow within 1 s.
    bool closeWindow = false;
};

// What the sink did, for the closing line.
struct HostCounts
{
    int fileOks = 0;
    int fileOksRefused = 0;
    int overwrites = 0;
    int folderChanges = 0;
    bool liveSent = false;
    bool controlsChanged = false;
};

// The sink lives on the stack of the run; the dialog's references do not own it.
class HostSink final : public orvtools::DialogEvents, public IFileDialogControlEvents
{
  public:
    // `probe` messages the picker's window, saying when; `folder` is the start folder.
    HostSink(const HostOptions& options, std::wstring folder, std::function<void(const char* when)> probe)
        : DialogEvents(Lifetime::Owned), options_(options), folder_(std::move(folder)),
          probe_(std::move(probe))
    {
    }

    const HostCounts& counts() const { return counts_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return DialogEvents::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return DialogEvents::Release(); }

    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override;
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override;
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog* dialog, IShellItem* item,
                                          FDE_OVERWRITE_RESPONSE* response) override;

    HRESULT STDMETHODCALLTYPE OnItemSelected(IFileDialogCustomize*, DWORD, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnButtonClicked(IFileDialogCustomize*, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnCheckButtonToggled(IFileDialogCustomize*, DWORD, BOOL) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnControlActivating(IFileDialogCustomize*, DWORD) override { return S_OK; }

  private:
    void ChangeSettings(IFileDialog* dialog);
    void ChangeControls(IFileDialog* dialog);

    HostOptions options_;
    std::wstring folder_;
    std::function<void(const char* when)> probe_;
    HostCounts counts_;
};

// What --live sets: a name, the second type, and a default extension that is a whole pattern list.
constexpr wchar_t kLiveFileName[] = L"orv-live";
constexpr UINT kLiveType = 2;
constexpr wchar_t kLiveDefaultExtension[] = L"*.ini;*.txt";

// The controls of the request, with ids, items and a group from the top of the 32-bit range.
constexpr DWORD kCheckId = 100;
constexpr DWORD kGroupId = 4294967293;
constexpr DWORD kMemberId = 101;
constexpr DWORD kComboId = 4294967295;
constexpr DWORD kFirstItem = 4294967295;
constexpr DWORD kSecondItem = 4294967294;
constexpr DWORD kThirdItem = 4294967292;

} // namespace conformance
