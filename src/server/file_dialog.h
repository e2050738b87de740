// The dialog COM object. One object carries all six interface tables; the mode fixed at construction
// decides which dialog interface it offers and which pointer is its identity. The methods are defined
// by interface group in the subsystem folders.
#pragma once

#include "controls/custom_control.h"
#include "dialog/event_sink_table.h"
#include "dialog/settings_types.h"
#include "fallback/cookie_pair.h"
#include "picker/codec.h"
#include "picker/path_list.h"
#include "server/raii.h"

#include <shobjidl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv
{

class PipeChannel;

class FileDialog final : public IFileOpenDialog,
                         public IFileSaveDialog,
                         public IFileDialog2,
                         public IFileDialogCustomize,
                         public IOleWindow,
                         public IObjectWithSite
{
  public:
    explicit FileDialog(bool save) noexcept;
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // The identity: the IFileSaveDialog pointer for a save dialog, else the IFileOpenDialog pointer.
    IFileDialog* Identity() noexcept;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // IModalWindow
    HRESULT STDMETHODCALLTYPE Show(HWND hwndOwner) noexcept override;

    // IFileDialog
    HRESULT STDMETHODCALLTYPE SetFileTypes(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) noexcept override;
    HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT iFileType) noexcept override;
    HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT* piFileType) noexcept override;
    HRESULT STDMETHODCALLTYPE Advise(IFileDialogEvents* pfde, DWORD* pdwCookie) noexcept override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) noexcept override;
    HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS fos) noexcept override;
    HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* pfos) noexcept override;
    HRESULT STDMETHODCALLTYPE SetDefaultFolder(IShellItem* psi) noexcept override;
    HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* psi) noexcept override;
    HRESULT STDMETHODCALLTYPE GetFolder(IShellItem** ppsi) noexcept override;
    HRESULT STDMETHODCALLTYPE GetCurrentSelection(IShellItem** ppsi) noexcept override;
    HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR pszName) noexcept override;
    HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR* pszName) noexcept override;
    HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR pszTitle) noexcept override;
    HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR pszText) noexcept override;
    HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE GetResult(IShellItem** ppsi) noexcept override;
    HRESULT STDMETHODCALLTYPE AddPlace(IShellItem* psi, FDAP fdap) noexcept override;
    HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR pszDefaultExtension) noexcept override;
    HRESULT STDMETHODCALLTYPE Close(HRESULT hr) noexcept override;
    HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID guid) noexcept override;
    HRESULT STDMETHODCALLTYPE ClearClientData() noexcept override;
    HRESULT STDMETHODCALLTYPE SetFilter(IShellItemFilter* pFilter) noexcept override;

    // IFileOpenDialog
    HRESULT STDMETHODCALLTYPE GetResults(IShellItemArray** ppenum) noexcept override;
    HRESULT STDMETHODCALLTYPE GetSelectedItems(IShellItemArray** ppsai) noexcept override;

    // IFileSaveDialog
    HRESULT STDMETHODCALLTYPE SetSaveAsItem(IShellItem* psi) noexcept override;
    HRESULT STDMETHODCALLTYPE SetProperties(IPropertyStore* pStore) noexcept override;
    HRESULT STDMETHODCALLTYPE SetCollectedProperties(IPropertyDescriptionList* pList,
                                                     BOOL fAppendDefault) noexcept override;
    HRESULT STDMETHODCALLTYPE GetProperties(IPropertyStore** ppStore) noexcept override;
    HRESULT STDMETHODCALLTYPE ApplyProperties(IShellItem* psi, IPropertyStore* pStore, HWND hwnd,
                                              IFileOperationProgressSink* pSink) noexcept override;

    // IFileDialog2
    HRESULT STDMETHODCALLTYPE SetCancelButtonLabel(LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE SetNavigationRoot(IShellItem* psi) noexcept override;

    // IFileDialogCustomize
    HRESULT STDMETHODCALLTYPE EnableOpenDropDown(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE AddMenu(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE AddPushButton(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE AddComboBox(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE AddRadioButtonList(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE AddCheckButton(DWORD dwIDCtl, LPCWSTR pszLabel, BOOL bChecked) noexcept override;
    HRESULT STDMETHODCALLTYPE AddEditBox(DWORD dwIDCtl, LPCWSTR pszText) noexcept override;
    HRESULT STDMETHODCALLTYPE AddSeparator(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE AddText(DWORD dwIDCtl, LPCWSTR pszText) noexcept override;
    HRESULT STDMETHODCALLTYPE SetControlLabel(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE GetControlState(DWORD dwIDCtl, CDCONTROLSTATEF* pdwState) noexcept override;
    HRESULT STDMETHODCALLTYPE SetControlState(DWORD dwIDCtl, CDCONTROLSTATEF dwState) noexcept override;
    HRESULT STDMETHODCALLTYPE GetEditBoxText(DWORD dwIDCtl, WCHAR** ppszText) noexcept override;
    HRESULT STDMETHODCALLTYPE SetEditBoxText(DWORD dwIDCtl, LPCWSTR pszText) noexcept override;
    HRESULT STDMETHODCALLTYPE GetCheckButtonState(DWORD dwIDCtl, BOOL* pbChecked) noexcept override;
    HRESULT STDMETHODCALLTYPE SetCheckButtonState(DWORD dwIDCtl, BOOL bChecked) noexcept override;
    HRESULT STDMETHODCALLTYPE AddControlItem(DWORD dwIDCtl, DWORD dwIDItem, LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE RemoveControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept override;
    HRESULT STDMETHODCALLTYPE RemoveAllControlItems(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE GetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                                  CDCONTROLSTATEF* pdwState) noexcept override;
    HRESULT STDMETHODCALLTYPE SetControlItemState(DWORD dwIDCtl, DWORD dwIDItem,
                                                  CDCONTROLSTATEF dwState) noexcept override;
    HRESULT STDMETHODCALLTYPE GetSelectedControlItem(DWORD dwIDCtl, DWORD* pdwIDItem) noexcept override;
    HRESULT STDMETHODCALLTYPE SetSelectedControlItem(DWORD dwIDCtl, DWORD dwIDItem) noexcept override;
    HRESULT STDMETHODCALLTYPE StartVisualGroup(DWORD dwIDCtl, LPCWSTR pszLabel) noexcept override;
    HRESULT STDMETHODCALLTYPE EndVisualGroup() noexcept override;
    HRESULT STDMETHODCALLTYPE MakeProminent(DWORD dwIDCtl) noexcept override;
    HRESULT STDMETHODCALLTYPE SetControlItemText(DWORD dwIDCtl, DWORD dwIDItem, LPCWSTR pszLabel) noexcept override;

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) noexcept override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) noexcept override;

    // IObjectWithSite
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* pUnkSite) noexcept override;
    HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppvSite) noexcept override;

    // The one send path to the file manager; does nothing outside a picker run (dialog/send_to_picker.cpp).
    void SendToPicker(const PickerMessage& message);

    // Registry value name of this client's remembered folder (folders/client_key.cpp).
    std::wstring ClientKey() const;
    // The folder a picker run opens in; may shorten or fill the file name passed in
    // (folders/start_folder.cpp).
    std::wstring ResolveStartFolder(std::wstring& name);
    // After a run that ended with S_OK: remembers the folder, changes the current directory when the
    // options allow it, adds the first kRecentDocumentsAdded results to the recent documents
    // (folders/remembered_folder.cpp).
    void RememberPickedFolder();
    static constexpr size_t kRecentDocumentsAdded = 16;

    // Notifications of the host's sinks, each over its own referenced snapshot of the sink table
    // (picker/notifications.cpp). `accepted` starts true, `response` FDEOR_DEFAULT.
    // HostSinks is the snapshot for one notification, counted in sinkNotifications when it holds any.
    SinkSnapshot HostSinks();
    void NotifyFileOk(bool& accepted);
    void NotifyFolderChanging(IShellItem* newFolder);
    void NotifyFolderChange();
    void NotifySelectionChange();
    void NotifyTypeChange();
    void NotifyOverwrite(IShellItem* item, FDE_OVERWRITE_RESPONSE& response);
    void NotifyItemSelected(DWORD controlId, DWORD itemId);
    void NotifyButtonClicked(DWORD controlId);
    void NotifyCheckButtonToggled(DWORD controlId, BOOL checked);
    void NotifyControlActivating(DWORD controlId);

    // One picker run of Show; `fallback` says whether the system dialog must serve the call instead
    // (picker/picker_run.cpp).
    HRESULT RunPicker(HWND owner, bool& fallback);
    // The setup messages that open the picker, as one batch (picker/request.cpp).
    std::string RequestBatch(HWND owner) const;
    // Applies one message of the file manager; sets `done` and `result` when it ends the run
    // (picker/incoming.cpp). Only the answers are taken before "ready", and "ready" only once.
    void HandlePickerMessage(const MessageView& message, bool& done, HRESULT& result);
    // "ok": delivers exactly the paths it names, or refuses and changes nothing.
    void HandleOk(const MessageView& message, bool& done, HRESULT& result);
    // Sends the whole control set as one batch and clears controlsDirty (controls/control_sync.cpp).
    void SyncControls();
    std::string ControlBatch() const;
    // The batch built in `room`, which only grows and so can serve the next batch without fresh memory.
    std::string_view BuildControlBatch(std::string& room) const;
    // Creates the system's own dialog, replays every setting, control and sink onto it and shows it
    // (fallback/system_dialog.cpp).
    HRESULT ShowSystemDialog(HWND owner);

    // Releases the system dialog after unadvising the host's sinks from it: some implementations keep
    // their sinks past their last release (fallback/system_dialog.cpp).
    void DropSystemDialog() noexcept;

    // The control model (controls/control_model.cpp).
    CustomControl* FindControl(DWORD id) noexcept;
    HRESULT AddControl(DWORD id, ControlKind kind, LPCWSTR label);

    // State, in the declared order of the object's members.
    volatile LONG refCount = 1;
    const bool isSave;
    FILEOPENDIALOGOPTIONS options;
    std::vector<FileType> fileTypes;
    UINT fileTypeIndex = 0;
    EventSinkTable sinks;
    DWORD nextCookie = 1;
    // Notifications that reached at least one sink: host code that may have queued window messages.
    ULONG sinkNotifications = 0;
    ComPtr<IShellItem> defaultFolder;
    ComPtr<IShellItem> folder;
    ComPtr<IShellItem> saveAsItem;
    ComPtr<IShellItem> navigationRoot;
    std::vector<Place> places;
    std::wstring fileName;
    std::wstring title;
    std::wstring okLabel;
    std::wstring fileNameLabel;
    std::wstring cancelLabel;
    std::wstring defaultExtension;
    GUID clientGuid = {};
    bool hasClientGuid = false;
    ComPtr<IUnknown> site;
    ComPtr<IPropertyStore> properties;
    ComPtr<IPropertyDescriptionList> collectedProperties;
    BOOL appendDefault = FALSE;
    std::vector<CustomControl> controls;
    // The visual group being filled, if any.
    std::optional<DWORD> openGroup;
    bool controlsDirty = false;
    // SyncControls' room for batches, kept for the run.
    std::string controlRoom;
    bool pickerActive = false;
    bool closing = false;
    bool inFileOk = false;
    bool pickerUsed = false;
    HRESULT closeResult = S_OK;
    PipeChannel* channel = nullptr;
    HWND pickerWindow = nullptr;
    // The run's "ready" has been handled.
    bool pickerReady = false;
    std::wstring pickerFolder;
    PathList selectionPaths;
    PathList resultPaths;
    // The ID lists that the check of "ok" made of resultPaths, one each, so that GetResult and
    // GetResults do not parse every path again (the shell takes milliseconds a path under Wine).
    // Used only while it matches resultPaths in size; cleared with it.
    std::vector<UniqueTaskMem<ITEMIDLIST>> resultLists;
    ComPtr<IFileDialog> systemDialog;
    bool systemDialogLive = false;
    std::vector<CookiePair> cookiePairs;
    // A Show of either kind is on the stack; a nested Show is refused.
    bool showInProgress = false;

  private:
    ~FileDialog();
};

inline constexpr FILEOPENDIALOGOPTIONS kOpenDefaultOptions = FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST;
inline constexpr FILEOPENDIALOGOPTIONS kSaveDefaultOptions =
    FOS_OVERWRITEPROMPT | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN;

} // namespace orv
