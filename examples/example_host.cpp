// An application's view: asks COM for the system's Open and Save dialogs, the way every program
// does, and reports who serves them and whether they behave as one object each.
#include <windows.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

using Microsoft::WRL::ComPtr;

namespace
{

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
    bool ours = _wcsicmp(file.c_str(), L"orvpicker.dll") == 0;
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

} // namespace

int main()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    bool open = Report("Open", CLSID_FileOpenDialog, IID_IFileOpenDialog, IID_IFileSaveDialog);
    bool save = Report("Save", CLSID_FileSaveDialog, IID_IFileSaveDialog, IID_IFileOpenDialog);
    wprintf(L"%ls\n", open && save ? L"COM hands out orvpicker's dialogs." : L"COM does not hand out orvpicker's dialogs.");
    CoUninitialize();
    return open && save ? 0 : 1;
}
