// An application's view: asks COM for the system's Open and Save dialogs, the way every program
// does, and reports who serves them and whether they behave as one object each. With --pick or
// --system-dialog it then picks a file; it ends with 0 picked, 1 cancelled, 2 an error (for the
// report alone: 0 when orvpicker serves both dialogs).
#include "outcome.h"

#include <windows.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <cstring>

using Microsoft::WRL::ComPtr;

namespace
{

void* Query(IUnknown* object, REFIID iid)
{
    void* out = nullptr;
    if (SUCCEEDED(object->QueryInterface(iid, &out)))
        static_cast<IUnknown*>(out)->Release();
    return out;
}

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

// Returns whether this library served the class.
bool Report(const char* name, REFCLSID clsid, REFIID primary, REFIID other)
{
    ComPtr<IFileDialog> dialog;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (FAILED(hr))
    {
        wprintf(L"%hs dialog: CoCreateInstance failed (%ls)\n", name, CodeText(hr).c_str());
        return false;
    }
    std::wstring module = ModuleOfObject(dialog.Get());
    bool ours = IsOrvpicker(module);
    void* identity = Query(dialog.Get(), IID_IUnknown);
    bool sameObject = identity == dialog.Get() && Query(dialog.Get(), primary) == identity &&
                      Query(dialog.Get(), IID_IModalWindow) == identity;
    bool everyBase = true;
    for (REFIID iid : {IID_IFileDialog2, IID_IFileDialogCustomize, IID_IOleWindow, IID_IObjectWithSite})
    {
        auto* base = static_cast<IUnknown*>(Query(dialog.Get(), iid));
        everyBase = everyBase && base && Query(base, IID_IUnknown) == identity;
    }
    wprintf(L"%hs dialog: served by %ls\n", name, module.c_str());
    wprintf(L"  served by orvpicker:                        %hs\n", YesNo(ours));
    wprintf(L"  one identity through its dialog interfaces: %hs\n", YesNo(sameObject));
    wprintf(L"  every other interface leads back to it:     %hs\n", YesNo(everyBase));
    wprintf(L"  the other mode's interface is refused:      %hs\n",
            YesNo(Query(dialog.Get(), other) == nullptr));
    return ours && sameObject && everyBase;
}

// Reports which dialog raised the first folder change; when asked, closes a system dialog there,
// since under a headless display nobody can click it.
class ReportingSink final : public IFileDialogEvents
{
  public:
    explicit ReportingSink(bool closeSystemDialog) : closeSystemDialog_(closeSystemDialog) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IFileDialogEvents))
            return E_NOINTERFACE;
        *ppv = static_cast<IFileDialogEvents*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG count = InterlockedDecrement(&refs_);
        if (count == 0)
            delete this;
        return ULONG(count);
    }
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override
    {
        if (reported_)
            return S_OK;
        reported_ = true;
        std::wstring module = ModuleOfObject(dialog);
        wprintf(L"the dialog on screen is served by %ls\n", module.c_str());
        systemDialog_ = !IsOrvpicker(module);
        if (closeSystemDialog_ && systemDialog_)
        {
            wprintf(L"the host closes the system's dialog: nobody can click it on this display\n");
            dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
        }
        return S_OK;
    }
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

    // The dialog on screen was the system's own.
    bool systemDialog() const { return systemDialog_; }

  private:
    LONG refs_ = 0; // the first owner's AddRef makes it 1
    bool closeSystemDialog_;
    bool reported_ = false;
    bool systemDialog_ = false;
};

// What a host does to let the user pick a file: Show, then read the choice as a shell item. Returns
// the exit code of the outcome.
int Pick(bool closeSystemDialog)
{
    ComPtr<IFileOpenDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (FAILED(hr))
    {
        wprintf(L"Open dialog: CoCreateInstance failed (%ls)\n", CodeText(hr).c_str());
        return kExitError;
    }
    ComPtr<ReportingSink> sink(new ReportingSink(closeSystemDialog));
    DWORD cookie = 0;
    dialog->Advise(sink.Get(), &cookie);
    const COMDLG_FILTERSPEC types[] = {{L"Text files", L"*.txt;*.ini"}, {L"All files", L"*.*"}};
    dialog->SetFileTypes(2, types);
    dialog->SetTitle(L"Pick a file for the example host");
    std::wstring reason = SystemDialogReason(ModuleOfObject(dialog.Get()));
    hr = dialog->Show(nullptr);
    dialog->Unadvise(cookie);
    if (sink->systemDialog())
        wprintf(L"the system's dialog served it because %ls\n", reason.c_str());
    int code = ReportShow(hr);
    if (hr != S_OK)
        return code;
    ComPtr<IShellItem> item;
    hr = dialog->GetResult(&item);
    PWSTR path = nullptr;
    if (SUCCEEDED(hr))
        hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(hr))
    {
        wprintf(L"the picked item has no path (%ls)\n", CodeText(hr).c_str());
        return kExitError;
    }
    wprintf(L"picked: %ls\n", path);
    CoTaskMemFree(path);
    return kExitPicked;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc > 2 || (!mode.empty() && mode != "--pick" && mode != "--system-dialog"))
    {
        fprintf(stderr, "usage: example_host [--pick | --system-dialog]\n");
        return kExitError;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return kExitError;
    bool open = Report("Open", CLSID_FileOpenDialog, IID_IFileOpenDialog, IID_IFileSaveDialog);
    bool save = Report("Save", CLSID_FileSaveDialog, IID_IFileSaveDialog, IID_IFileOpenDialog);
    wprintf(L"%ls\n", open && save ? L"COM hands out orvpicker's dialogs."
                                   : L"COM does not hand out orvpicker's dialogs.");
    int code = open && save ? kExitPicked : kExitError;
    if (!mode.empty())
    {
        int picked = Pick(mode == "--system-dialog");
        // A wrong server is the error, whatever the pick gave.
        if (code == kExitPicked)
            code = picked;
    }
    CoUninitialize();
    return code;
}
