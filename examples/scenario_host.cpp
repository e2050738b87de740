// The common ways applications use the dialogs, one per run, printing every event the dialog raises
// and what the user chose; it ends with 0 picked, 1 cancelled, 2 an error:
//   scenario_host open-many | save | folder
#include "outcome.h"

#include <windows.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

using Microsoft::WRL::ComPtr;

namespace
{

// Two separate kinds of id: 100 and 101 name controls, while 1 and 2 name the items inside
// kEncoding. The events print the bare numbers, so "control 101 item 2 selected" means that ANSI
// was chosen.
enum : DWORD
{
    kReadOnly = 100,
    kEncoding = 101,
    kUtf8 = 1,
    kAnsi = 2,
};

// Accepts null, so the events can pass on whatever a getter left them. A null item, or one without
// a file system path, gives "(no path)". The path stays null in those cases, and CoTaskMemFree
// ignores null.
std::wstring PathOf(IShellItem* item)
{
    PWSTR path = nullptr;
    std::wstring text = L"(no path)";
    if (item && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        text = path;
    CoTaskMemFree(path);
    return text;
}

class PrintingSink final : public IFileDialogEvents, public IFileDialogControlEvents
{
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Each of the two bases carries its own IUnknown. IUnknown is answered through the
        // IFileDialogEvents base every time, because COM compares that pointer to decide whether
        // two interfaces belong to one object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileDialogEvents))
            *ppv = static_cast<IFileDialogEvents*>(this);
        else if (IsEqualIID(riid, IID_IFileDialogControlEvents))
            *ppv = static_cast<IFileDialogControlEvents*>(this);
        else
            return E_NOINTERFACE;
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

    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override
    {
        wprintf(L"  event: file ok\n");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem* folder) override
    {
        wprintf(L"  event: folder changing to %ls\n", PathOf(folder).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override
    {
        if (!seen_)
            systemDialog_ = !IsOrvpicker(ModuleOfObject(dialog));
        seen_ = true;
        ComPtr<IShellItem> folder;
        dialog->GetFolder(&folder);
        wprintf(L"  event: folder is %ls\n", PathOf(folder.Get()).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog* dialog) override
    {
        ComPtr<IShellItem> selected;
        dialog->GetCurrentSelection(&selected);
        wprintf(L"  event: selection is %ls\n", PathOf(selected.Get()).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                               FDE_SHAREVIOLATION_RESPONSE*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog* dialog) override
    {
        UINT index = 0;
        dialog->GetFileTypeIndex(&index);
        wprintf(L"  event: file type %u\n", index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem* item,
                                          FDE_OVERWRITE_RESPONSE* response) override
    {
        wprintf(L"  event: overwrite %ls? yes\n", PathOf(item).c_str());
        *response = FDEOR_ACCEPT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnItemSelected(IFileDialogCustomize*, DWORD control, DWORD item) override
    {
        wprintf(L"  event: control %lu item %lu selected\n", control, item);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnButtonClicked(IFileDialogCustomize*, DWORD control) override
    {
        wprintf(L"  event: button %lu clicked\n", control);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnCheckButtonToggled(IFileDialogCustomize*, DWORD control,
                                                   BOOL checked) override
    {
        wprintf(L"  event: check %lu is %ls\n", control, checked ? L"on" : L"off");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnControlActivating(IFileDialogCustomize*, DWORD control) override
    {
        wprintf(L"  event: control %lu activating\n", control);
        return S_OK;
    }

    // The dialog on screen was the system's own.
    bool systemDialog() const { return systemDialog_; }

  private:
    // Starts at 0 because the ComPtr in Run takes the first reference when it is built from the
    // raw pointer.
    LONG refs_ = 0;
    bool seen_ = false;
    bool systemDialog_ = false;
};

// Has to run before Show, so that the controls are there when the dialog appears. A dialog without
// IFileDialogCustomize is simply shown without them. What is added between the start and the end
// of the visual group belongs to "Options".
void AddControls(IFileDialog* dialog)
{
    ComPtr<IFileDialogCustomize> customize;
    if (FAILED(dialog->QueryInterface(IID_PPV_ARGS(&customize))))
        return;
    customize->StartVisualGroup(200, L"Options");
    customize->AddCheckButton(kReadOnly, L"Open read-only", FALSE);
    customize->AddComboBox(kEncoding);
    customize->AddControlItem(kEncoding, kUtf8, L"UTF-8");
    customize->AddControlItem(kEncoding, kAnsi, L"ANSI");
    // Selects an item up front, so the combo box has a value even if the user never touches it.
    customize->SetSelectedControlItem(kEncoding, kUtf8);
    customize->EndVisualGroup();
}

void PrintControls(IFileDialog* dialog)
{
    ComPtr<IFileDialogCustomize> customize;
    if (FAILED(dialog->QueryInterface(IID_PPV_ARGS(&customize))))
        return;
    BOOL checked = FALSE;
    DWORD encoding = 0;
    customize->GetCheckButtonState(kReadOnly, &checked);
    customize->GetSelectedControlItem(kEncoding, &encoding);
    wprintf(L"read-only: %ls, encoding: %ls\n", checked ? L"on" : L"off",
            encoding == kAnsi ? L"ANSI" : L"UTF-8");
}

int Run(const std::string& scenario)
{
    bool save = scenario == "save";
    ComPtr<IFileDialog> dialog;
    HRESULT hr = CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                  CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (FAILED(hr))
    {
        wprintf(L"%hs dialog: CoCreateInstance failed (%ls)\n", save ? "Save" : "Open", CodeText(hr).c_str());
        return kExitError;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    const COMDLG_FILTERSPEC types[] = {
        {L"Text files", L"*.txt"}, {L"Settings", L"*.ini"}, {L"All files", L"*.*"}};
    if (scenario == "open-many")
        options |= FOS_ALLOWMULTISELECT;
    else if (scenario == "folder")
        options |= FOS_PICKFOLDERS;
    if (scenario != "folder")
    {
        dialog->SetFileTypes(3, types);
        AddControls(dialog.Get());
    }
    if (save)
    {
        dialog->SetDefaultExtension(L"txt");
        dialog->SetFileName(L"notes");
    }
    dialog->SetOptions(options | FOS_DONTADDTORECENT);
    dialog->SetTitle(save                   ? L"Save the example notes"
                     : scenario == "folder" ? L"Pick a folder"
                                            : L"Open files");

    ComPtr<PrintingSink> sink(new PrintingSink);
    DWORD cookie = 0;
    dialog->Advise(sink.Get(), &cookie);
    wprintf(L"%hs: showing the dialog\n", scenario.c_str());
    std::wstring reason = SystemDialogReason(ModuleOfObject(dialog.Get()));
    hr = dialog->Show(nullptr);
    dialog->Unadvise(cookie);
    if (sink->systemDialog())
        wprintf(L"the system's dialog served it because %ls\n", reason.c_str());
    int code = ReportShow(hr);
    if (hr != S_OK)
        return code;

    ComPtr<IFileOpenDialog> open;
    ComPtr<IShellItemArray> items;
    DWORD count = 0;
    if (SUCCEEDED(dialog.As(&open)))
    {
        hr = open->GetResults(&items);
        if (SUCCEEDED(hr))
            hr = items->GetCount(&count);
    }
    else
    {
        ComPtr<IShellItem> item;
        hr = dialog->GetResult(&item);
        if (SUCCEEDED(hr))
            wprintf(L"picked: %ls\n", PathOf(item.Get()).c_str());
    }
    if (FAILED(hr))
    {
        wprintf(L"the result could not be read (%ls)\n", CodeText(hr).c_str());
        return kExitError;
    }
    for (DWORD i = 0; i < count; ++i)
    {
        ComPtr<IShellItem> item;
        items->GetItemAt(i, &item);
        wprintf(L"picked: %ls\n", PathOf(item.Get()).c_str());
    }
    if (scenario != "folder")
        PrintControls(dialog.Get());
    return kExitPicked;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario != "open-many" && scenario != "save" && scenario != "folder")
    {
        fprintf(stderr, "usage: scenario_host open-many | save | folder\n");
        return kExitError;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return kExitError;
    // Run keeps its COM pointers in locals, so they are all released before CoUninitialize.
    int code = Run(scenario);
    CoUninitialize();
    return code;
}
