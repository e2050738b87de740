// What the picker reported: the folder it shows, the selection, and the paths of an accepted "ok"
// with the ID lists its check made. The getters answer from them, or from an attached system dialog.
#pragma once

#include "base/raii.h"
#include "dialog/dialog_settings.h"
#include "dialog/system_dialog_port.h"
#include "picker/run_slot.h"
#include "text/path_list.h"

#include <shobjidl.h>

#include <string>
#include <vector>

namespace orv
{

using IdLists = std::vector<UniqueTaskMem<ITEMIDLIST>>;

class PickerResults
{
  public:
    PickerResults(const DialogSettings& settings, const RunSlot& run, const SystemDialogPort& system) noexcept
        : settings_(settings), run_(run), system_(system)
    {
    }
    PickerResults(const PickerResults&) = delete;
    PickerResults& operator=(const PickerResults&) = delete;

    // IFileDialog, IFileOpenDialog. Items are made afresh on every call and belong to the caller.
    [[nodiscard]] HRESULT GetFolder(IShellItem** ppsi) noexcept;
    [[nodiscard]] HRESULT GetCurrentSelection(IShellItem** ppsi) noexcept;
    [[nodiscard]] HRESULT GetResult(IShellItem** ppsi) noexcept;
    [[nodiscard]] HRESULT GetResults(IShellItemArray** ppenum) noexcept;
    [[nodiscard]] HRESULT GetSelectedItems(IShellItemArray** ppsai) noexcept;

    const std::wstring& pickerFolder() const noexcept { return pickerFolder_; }
    const PathList& selectionPaths() const noexcept { return selectionPaths_; }
    const PathList& resultPaths() const noexcept { return resultPaths_; }

    // The picker's checked reports: the folder it opened, its selection, the paths of an "ok" with
    // one ID list each that names its path (or none, and the getters make them anew).
    void PickerOpened(std::wstring folder) noexcept;
    void PickerSelected(PathList paths) noexcept;
    void TakeResults(PathList paths, IdLists lists) noexcept;
    // A vetoed or ended "ok" leaves no result.
    void ClearResults() noexcept;
    // A Show starts from nothing reported.
    void ClearForShow() noexcept;

    // A run starts in the folder ResolveStartFolder chose; when the system dialog serves the call
    // instead, the run gives back the folder it replaced.
    void StartRun(std::wstring startFolder) noexcept;
    void GiveBackRun(std::wstring& pickerFolder) noexcept;

  private:
    bool HasResultLists() const noexcept;
    [[nodiscard]] HRESULT HandOutResult(IShellItem** out) const;
    [[nodiscard]] HRESULT ResultArray(IShellItemArray** out) const;

    const DialogSettings& settings_;
    const RunSlot& run_;
    const SystemDialogPort& system_;
    std::wstring pickerFolder_;
    PathList selectionPaths_;
    PathList resultPaths_;
    // The ID lists that the check of "ok" made of resultPaths, one each, so that GetResult and
    // GetResults do not parse every path again (the shell takes milliseconds a path under Wine).
    // Used only while it matches resultPaths in size; cleared with it.
    IdLists resultLists_;
};

} // namespace orv
