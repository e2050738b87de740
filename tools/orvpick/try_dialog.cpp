// try [open|save]: the dialog as an application gets it, through COM, with what the user picked.
#include "commands.h"
#include "output.h"

#include "base/raii.h"

#include <windows.h>
#include <shobjidl.h>

namespace orvpick
{

namespace
{

// The module whose code is the object's first method: the library that implements it.
std::wstring ServingModule(IUnknown* object)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(**reinterpret_cast<void***>(object)), &module))
        return L"(unknown)";
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

std::wstring PathOf(IShellItem* item)
{
    orv::UniqueTaskMem<wchar_t> path;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put())))
    {
        if (FAILED(item->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, path.put())))
            return L"(an item without a path)";
    }
    return path.get();
}

class Apartment
{
  public:
    Apartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment()
    {
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    HRESULT hr() const { return hr_; }

  private:
    HRESULT hr_;
};

} // namespace

int Try(const Arguments& arguments)
{
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0] != L"open" && arguments[0] != L"save"))
        return Fail(kBadUsage, L"usage: orvpick try [open|save]");
    bool save = arguments.size() == 1 && arguments[0] == L"save";
    Apartment apartment;
    if (FAILED(apartment.hr()))
        return Fail(kFailed, L"try: COM cannot start (" + Hex(apartment.hr()) + L")");
    orv::ComPtr<IFileDialog> dialog;
    HRESULT hr = CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                  CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (FAILED(hr))
        return Fail(kFailed, L"try: COM gives no dialog (" + Hex(hr) + L")");
    Print(std::wstring(save ? L"Save" : L"Open") + L" dialog served by " + ServingModule(dialog.Get()));
    dialog->SetTitle(save ? L"orvpick try save" : L"orvpick try open");
    hr = dialog->Show(nullptr);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
    {
        Print(L"cancelled");
        return kDone;
    }
    if (FAILED(hr))
        return Fail(kFailed, L"try: Show failed (" + Hex(hr) + L")");
    orv::ComPtr<IFileOpenDialog> open;
    orv::ComPtr<IShellItemArray> items;
    if (!save && SUCCEEDED(dialog.As(&open)) && SUCCEEDED(open->GetResults(&items)))
    {
        DWORD count = 0;
        items->GetCount(&count);
        for (DWORD index = 0; index < count; ++index)
        {
            orv::ComPtr<IShellItem> item;
            if (SUCCEEDED(items->GetItemAt(index, &item)))
                Print(L"picked: " + PathOf(item.Get()));
        }
        return kDone;
    }
    orv::ComPtr<IShellItem> item;
    if (FAILED(hr = dialog->GetResult(&item)))
        return Fail(kFailed, L"try: Show succeeded but GetResult failed (" + Hex(hr) + L")");
    Print(L"picked: " + PathOf(item.Get()));
    return kDone;
}

} // namespace orvpick
