// The getters that answer from the picker's reported folder, selection and results. Items are made
// afresh on every call and belong to the caller.
#include "picker/shell_items.h"
#include "server/com_boundary.h"
#include "server/file_dialog.h"
#include "server/log.h"

namespace orv
{

namespace
{

HRESULT HandOut(ComPtr<IShellItem> item, IShellItem** out) noexcept
{
    if (!item)
        return E_FAIL;
    *out = item.Detach();
    return S_OK;
}

// The selection and the results as items that name exactly their paths, as GetResults' array does.
HRESULT HandOutPath(std::wstring_view path, IShellItem** out)
{
    return HandOut(NamingItem(path), out);
}

// The item arrays come from the system dialog's IFileOpenDialog; a save dialog has none.
template <class Getter> HRESULT ForwardArray(IFileDialog* system, IShellItemArray** out, Getter getter) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IFileOpenDialog> open;
    HRESULT hr = system->QueryInterface(IID_PPV_ARGS(&open));
    if (FAILED(hr))
        return hr;
    return (open.Get()->*getter)(out);
}

// The results from the ID lists their check made, when there are as many; otherwise made anew.
bool HasResultLists(const FileDialog& dialog)
{
    return !dialog.resultLists.empty() && dialog.resultLists.size() == dialog.resultPaths.size();
}

HRESULT HandOutResult(const FileDialog& dialog, IShellItem** out)
{
    if (HasResultLists(dialog))
        return HandOut(IdListToItem(dialog.resultLists.front().get()), out);
    return HandOutPath(dialog.resultPaths.front(), out);
}

HRESULT ResultArray(const FileDialog& dialog, IShellItemArray** out)
{
    if (HasResultLists(dialog))
        return IdListsToItemArray(dialog.resultLists, out);
    return PathsToItemArray(dialog.resultPaths, out);
}

} // namespace

HRESULT STDMETHODCALLTYPE FileDialog::GetFolder(IShellItem** ppsi) noexcept
{
    WriteLog("%s", "GetFolder");
    if (!ppsi)
        return E_POINTER;
    *ppsi = nullptr;
    if (systemDialog)
        return systemDialog->GetFolder(ppsi);
    return ComBoundary([&] {
        if (pickerActive || pickerUsed)
            return HandOut(PathToItem(pickerFolder), ppsi);
        return HandOut(folder ? folder : defaultFolder, ppsi);
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetCurrentSelection(IShellItem** ppsi) noexcept
{
    WriteLog("%s", "GetCurrentSelection");
    if (!ppsi)
        return E_POINTER;
    *ppsi = nullptr;
    if (systemDialog)
        return systemDialog->GetCurrentSelection(ppsi);
    return ComBoundary([&] {
        // While OnFileOk runs the chosen paths are the selection.
        if (inFileOk && !resultPaths.empty())
            return HandOutResult(*this, ppsi);
        if (!selectionPaths.empty())
            return HandOutPath(selectionPaths.front(), ppsi);
        return E_FAIL;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetResult(IShellItem** ppsi) noexcept
{
    if (!ppsi)
        return E_POINTER;
    *ppsi = nullptr;
    if (systemDialog)
        return systemDialog->GetResult(ppsi);
    WriteLog("GetResult (%u)", unsigned(resultPaths.size()));
    if (resultPaths.empty())
        return E_UNEXPECTED;
    return ComBoundary([&] { return HandOutResult(*this, ppsi); });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetResults(IShellItemArray** ppenum) noexcept
{
    if (systemDialog)
        return ForwardArray(systemDialog.Get(), ppenum, &IFileOpenDialog::GetResults);
    WriteLog("GetResults (%u)", unsigned(resultPaths.size()));
    return ComBoundary([&] { return ResultArray(*this, ppenum); });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetSelectedItems(IShellItemArray** ppsai) noexcept
{
    WriteLog("%s", "GetSelectedItems");
    if (systemDialog)
        return ForwardArray(systemDialog.Get(), ppsai, &IFileOpenDialog::GetSelectedItems);
    return ComBoundary([&] { return inFileOk ? ResultArray(*this, ppsai) : PathsToItemArray(selectionPaths, ppsai); });
}

} // namespace orv
