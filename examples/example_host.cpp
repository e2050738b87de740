// An application's view: asks COM for the system's Open and Save dialogs, the way every program
// does, and reports who serves them and whether they behave as one object each.
#include <windows.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <cstring>

using Microsoft::WRL::ComPtr;

namespace
{

// The library that serves hosts of this program's bitness.
#ifdef _WIN64
const wchar_t kLibraryFile[] = L"orvpicker.dll";
#else
const wchar_t kLibraryFile[] = L"orvpicker32.dll";
#endif

std::wstring ModuleOf(const void* code)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(code), &module))
        return L"(unknown)";
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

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
        wprintf(L"%hs dialog: CoCreateInstance failed, %08lx\n", name, static_cast<unsigned long>(hr));
        return false;
    }
    // The first entry of an interface table is code of the module that implements the object.
    std::wstring module = ModuleOf(**reinterpret_cast<void***>(dialog.Get()));
    std::wstring file = module.substr(module.find_last_of(L"\\/") + 1);
    bool ours = _wcsicmp(file.c_str(), kLibraryFile) == 0;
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
    wprintf(L"  the other mode's interface is refused:      %hs\n", YesNo(Query(dialog.Get(), other) == nullptr));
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
        std::wstring module = ModuleOf(**reinterpret_cast<void***>(dialog));
        wprintf(L"the dialog on screen is served by %ls\n", module.c_str());
        std::wstring file = module.substr(module.find_last_of(L"\\/") + 1);
        if (closeSystemDialog_ && _wcsicmp(file.c_str(), kLibraryFile) != 0)
            dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override { return S_OK; }

  private:
    LONG refs_ = 0; // the first owner's AddRef makes it 1
    bool closeSystemDialog_;
    bool reported_ = false;
};

// What a host does to let the user pick a file: Show, then read the choice as a shell item.
bool Pick(bool closeSystemDialog)
{
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
        return false;
    ComPtr<ReportingSink> sink(new ReportingSink(closeSystemDialog));
    DWORD cookie = 0;
    dialog->Advise(sink.Get(), &cookie);
    const COMDLG_FILTERSPEC types[] = {{L"Text files", L"*.txt;*.ini"}, {L"All files", L"*.*"}};
    dialog->SetFileTypes(2, types);
    dialog->SetTitle(L"Pick a file for the example host");
    HRESULT hr = dialog->Show(nullptr);
    dialog->Unadvise(cookie);
    wprintf(L"Show returned %08lx\n", static_cast<unsigned long>(hr));
    if (hr != S_OK)
        return closeSystemDialog && hr == HRESULT_FROM_WIN32(ERROR_CANCELLED);
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(&item)))
        return false;
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return false;
    wprintf(L"picked: %ls\n", path);
    CoTaskMemFree(path);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    bool open = Report("Open", CLSID_FileOpenDialog, IID_IFileOpenDialog, IID_IFileSaveDialog);
    bool save = Report("Save", CLSID_FileSaveDialog, IID_IFileSaveDialog, IID_IFileOpenDialog);
    wprintf(L"%ls\n", open && save ? L"COM hands out orvpicker's dialogs." : L"COM does not hand out orvpicker's dialogs.");
    bool picked = true;
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--pick" || mode == "--system-dialog")
        picked = Pick(mode == "--system-dialog");
    CoUninitialize();
    return open && save && picked ? 0 : 1;
}
