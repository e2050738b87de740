// The getters that answer from the picker's reported folder, selection and results. Items are made
// afresh on every call and belong to the caller.
#include "picker/picker_results.h"

#include "base/com_boundary.h"
#include "base/log.h"
#include "shell/shell_items.h"

namespace orv
{

namespace
{

[[nodiscard]] HRESULT HandOut(ComPtr<IShellItem> item, IShellItem** out) noexcept
{
    if (!item)
        return E_FAIL;
    *out = item.Detach();
    return S_OK;
}

// The selection and the results as items that name exactly their paths, as GetResults' array does.
[[nodiscard]] HRESULT HandOutPath(std::wstring_view path, IShellItem** out)
{
    return HandOut(NamingItem(path), out);
}

// The item arrays come from the system dialog's IFileOpenDialog; a save dialog has none.
template <class Getter>
HRESULT ForwardArray(IFileDialog* system, IShellItemArray** out, Getter getter) noexcept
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

} // namespace

// The results from the ID lists their check made, when there are as many; otherwise made anew.
bool PickerResults::HasResultLists() const noexcept
{
    // Three paths with two lists, or with none, fail this test and are made anew from their text.
    // Without the size test an item could name a path other than the one at its place.
    return !resultLists_.empty() && resultLists_.size() == resultPaths_.size();
}

// Needs at least one result, since `front()` on an empty list is undefined; GetResult and
// GetCurrentSelection both test for that first.
HRESULT PickerResults::HandOutResult(IShellItem** out) const
{
    if (HasResultLists())
        return HandOut(IdListToItem(resultLists_.front().get()), out);
    return HandOutPath(resultPaths_.front(), out);
}

HRESULT PickerResults::ResultArray(IShellItemArray** out) const
{
    if (HasResultLists())
        return IdListsToItemArray(resultLists_, out);
    return PathsToItemArray(resultPaths_, out);
}

HRESULT PickerResults::GetFolder(IShellItem** ppsi) noexcept
{
    WriteLog("%s", "GetFolder");
    if (!ppsi)
        return E_POINTER;
    *ppsi = nullptr;
    if (IFileDialog* attached = system_.Attached())
        return attached->GetFolder(ppsi);
    return ComBoundary([&] {
        // Once the picker has been used its folder stands, even after the run. Before that the
        // host's folder comes first, then its default folder; with neither, HandOut returns
        // E_FAIL.
        if (run_.pickerActive() || settings_.pickerUsed())
            return HandOut(PathToItem(pickerFolder_), ppsi);
        return HandOut(settings_.folder() ? settings_.folder() : settings_.defaultFolder(), ppsi);
    });
}

HRESULT PickerResults::GetCurrentSelection(IShellItem** ppsi) noexcept
{
    WriteLog("%s", "GetCurrentSelection");
    if (!ppsi)
        return E_POINTER;
    *ppsi = nullptr;
    if (IFileDialog* attached = system_.Attached())
        return attached->GetCurrentSelection(ppsi);
    return ComBoundary([&] {
        // While OnFileOk runs the chosen paths are the selection.
        if (run_.inFileOk() && !resultPaths_.empty())
            return HandOutResult(ppsi);
        // With several files selected only the first is handed out; GetSelectedItems gives them
        // all.
        if (!selectionPaths_.empty())
            return HandOutPath(selectionPaths_.front(), ppsi);
        return E_FAIL;
    });
}

HRESULT PickerResults::GetResult(IShellItem** ppsi) noexcept
{
    if (!ppsi)
        return E_POINTER;
    *ppsi = nullptr;
    if (IFileDialog* attached = system_.Attached())
        return attached->GetResult(ppsi);
    WriteLog("GetResult (%u)", unsigned(resultPaths_.size()));
    if (resultPaths_.empty())
        return E_UNEXPECTED;
    return ComBoundary([&] { return HandOutResult(ppsi); });
}

HRESULT PickerResults::GetResults(IShellItemArray** ppenum) noexcept
{
    if (IFileDialog* attached = system_.Attached())
        return ForwardArray(attached, ppenum, &IFileOpenDialog::GetResults);
    WriteLog("GetResults (%u)", unsigned(resultPaths_.size()));
    return ComBoundary([&] { return ResultArray(ppenum); });
}

HRESULT PickerResults::GetSelectedItems(IShellItemArray** ppsai) noexcept
{
    WriteLog("%s", "GetSelectedItems");
    if (IFileDialog* attached = system_.Attached())
        return ForwardArray(attached, ppsai, &IFileOpenDialog::GetSelectedItems);
    return ComBoundary(
        [&] { return run_.inFileOk() ? ResultArray(ppsai) : PathsToItemArray(selectionPaths_, ppsai); });
}

void PickerResults::PickerOpened(std::wstring folder) noexcept
{
    pickerFolder_.swap(folder);
}

void PickerResults::PickerSelected(PathList paths) noexcept
{
    selectionPaths_ = std::move(paths);
}

void PickerResults::TakeResults(PathList paths, IdLists lists) noexcept
{
    // Paths and lists are replaced together: lists left from an earlier "ok" with the same number
    // of paths would pass HasResultLists and name the earlier files.
    resultPaths_ = std::move(paths);
    resultLists_ = std::move(lists);
}

void PickerResults::ClearResults() noexcept
{
    resultPaths_.clear();
    resultLists_.clear();
}

void PickerResults::ClearForShow() noexcept
{
    // `pickerFolder_` is kept, so GetFolder can still answer with it and a run can save it before
    // StartRun.
    ClearResults();
    selectionPaths_.clear();
}

void PickerResults::StartRun(std::wstring startFolder) noexcept
{
    // RunOnce copies the old folder into `run.before` before this call; after the swap that copy
    // is the only one left.
    pickerFolder_.swap(startFolder);
}

void PickerResults::GiveBackRun(std::wstring& pickerFolder) noexcept
{
    // A swap, so it can't fail for want of memory, but a second call with the same string would
    // bring the run's folder back.
    pickerFolder_.swap(pickerFolder);
}

} // namespace orv
