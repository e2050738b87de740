// What the host sets before and during Show: options, file types and index, folders, names and
// labels, places, the client GUID, the site and the save dialog's properties. Each setter holds its
// own rule: it stores, passes the call on to an attached system dialog, and sends the live update to
// a running picker. While a Show is in progress, file types and the client GUID are refused, and
// what only sets up a Show (places, navigation root, save-as item, default folder) is kept for the
// next one. The picker's own reports (a file name, a type) come in through the Picker* methods,
// which hold the checks those need.
#pragma once

#include "base/raii.h"
#include "dialog/settings_types.h"
#include "dialog/system_dialog_port.h"
#include "wire/picker_sender.h"

#include <shobjidl.h>

#include <string>
#include <vector>

namespace orv
{

inline constexpr FILEOPENDIALOGOPTIONS kOpenDefaultOptions =
    FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST;
inline constexpr FILEOPENDIALOGOPTIONS kSaveDefaultOptions =
    FOS_OVERWRITEPROMPT | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN;

class DialogSettings
{
  public:
    DialogSettings(bool save, PickerSender& picker, SystemDialogPort& system) noexcept;
    DialogSettings(const DialogSettings&) = delete;
    DialogSettings& operator=(const DialogSettings&) = delete;

    // IFileDialog
    [[nodiscard]] HRESULT SetFileTypes(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) noexcept;
    [[nodiscard]] HRESULT SetFileTypeIndex(UINT iFileType) noexcept;
    [[nodiscard]] HRESULT GetFileTypeIndex(UINT* piFileType) noexcept;
    [[nodiscard]] HRESULT SetOptions(FILEOPENDIALOGOPTIONS fos) noexcept;
    [[nodiscard]] HRESULT GetOptions(FILEOPENDIALOGOPTIONS* pfos) noexcept;
    [[nodiscard]] HRESULT SetDefaultFolder(IShellItem* psi) noexcept;
    [[nodiscard]] HRESULT SetFolder(IShellItem* psi) noexcept;
    [[nodiscard]] HRESULT SetFileName(LPCWSTR pszName) noexcept;
    [[nodiscard]] HRESULT GetFileName(LPWSTR* pszName) noexcept;
    [[nodiscard]] HRESULT SetTitle(LPCWSTR pszTitle) noexcept;
    [[nodiscard]] HRESULT SetOkButtonLabel(LPCWSTR pszText) noexcept;
    [[nodiscard]] HRESULT SetFileNameLabel(LPCWSTR pszLabel) noexcept;
    [[nodiscard]] HRESULT AddPlace(IShellItem* psi, FDAP fdap) noexcept;
    [[nodiscard]] HRESULT SetDefaultExtension(LPCWSTR pszDefaultExtension) noexcept;
    [[nodiscard]] HRESULT SetClientGuid(REFGUID guid) noexcept;
    [[nodiscard]] HRESULT SetFilter(IShellItemFilter* pFilter) noexcept;

    // IFileSaveDialog
    [[nodiscard]] HRESULT SetSaveAsItem(IShellItem* psi) noexcept;
    [[nodiscard]] HRESULT SetProperties(IPropertyStore* pStore) noexcept;
    [[nodiscard]] HRESULT SetCollectedProperties(IPropertyDescriptionList* pList,
                                                 BOOL fAppendDefault) noexcept;
    [[nodiscard]] HRESULT GetProperties(IPropertyStore** ppStore) noexcept;
    // Touches no setting: copies the store's values onto the item's own store.
    [[nodiscard]] static HRESULT ApplyProperties(IShellItem* psi, IPropertyStore* pStore) noexcept;

    // IFileDialog2
    [[nodiscard]] HRESULT SetCancelButtonLabel(LPCWSTR pszLabel) noexcept;
    [[nodiscard]] HRESULT SetNavigationRoot(IShellItem* psi) noexcept;

    // IObjectWithSite
    [[nodiscard]] HRESULT SetSite(IUnknown* pUnkSite) noexcept;
    [[nodiscard]] HRESULT GetSite(REFIID riid, void** ppvSite) noexcept;

    // What the file manager reported, once checked: the name in its name box ("filename", or the
    // single file of an "ok") and the type the user chose. A type outside 1..count is not taken, since
    // clamping, as SetFileTypeIndex does, would report a type the user never saw.
    void PickerNamedFile(std::wstring name) noexcept;
    bool TypeIndexInRange(UINT index) const noexcept;
    [[nodiscard]] bool PickerChoseType(UINT index) noexcept;

    // A run starts with the name ResolveStartFolder left, and from then on GetFolder answers from the
    // picker's folder. When the system dialog serves the call instead, the run gives back what it
    // changed, so that the system dialog sees what the host set.
    void StartRun(std::wstring startName) noexcept;
    void GiveBackRun(std::wstring& fileName, bool pickerUsed) noexcept;

    bool isSave() const noexcept { return isSave_; }
    FILEOPENDIALOGOPTIONS options() const noexcept { return options_; }
    const std::vector<FileType>& fileTypes() const noexcept { return fileTypes_; }
    UINT fileTypeIndex() const noexcept { return fileTypeIndex_; }
    IShellItem* defaultFolder() const noexcept { return defaultFolder_.Get(); }
    IShellItem* folder() const noexcept { return folder_.Get(); }
    IShellItem* saveAsItem() const noexcept { return saveAsItem_.Get(); }
    IShellItem* navigationRoot() const noexcept { return navigationRoot_.Get(); }
    const std::vector<Place>& places() const noexcept { return places_; }
    const std::wstring& fileName() const noexcept { return fileName_; }
    const std::wstring& title() const noexcept { return title_; }
    const std::wstring& okLabel() const noexcept { return okLabel_; }
    const std::wstring& fileNameLabel() const noexcept { return fileNameLabel_; }
    const std::wstring& cancelLabel() const noexcept { return cancelLabel_; }
    const std::wstring& defaultExtension() const noexcept { return defaultExtension_; }
    // Null until SetClientGuid.
    const GUID* clientGuid() const noexcept { return hasClientGuid_ ? &clientGuid_ : nullptr; }
    IPropertyStore* properties() const noexcept { return properties_.Get(); }
    IPropertyDescriptionList* collectedProperties() const noexcept { return collectedProperties_.Get(); }
    BOOL appendDefault() const noexcept { return appendDefault_; }
    // The picker's folder, not the host's, answers GetFolder: set when a run starts, cleared when the
    // host sets a folder after it.
    bool pickerUsed() const noexcept { return pickerUsed_; }

    // Drops every interface reference in a fixed order, for the dialog's destruction.
    void ReleaseInterfaces() noexcept;

  private:
    PickerSender& picker_;
    SystemDialogPort& system_;
    const bool isSave_;
    FILEOPENDIALOGOPTIONS options_;
    std::vector<FileType> fileTypes_;
    UINT fileTypeIndex_ = 0;
    ComPtr<IShellItem> defaultFolder_;
    ComPtr<IShellItem> folder_;
    ComPtr<IShellItem> saveAsItem_;
    ComPtr<IShellItem> navigationRoot_;
    std::vector<Place> places_;
    std::wstring fileName_;
    std::wstring title_;
    std::wstring okLabel_;
    std::wstring fileNameLabel_;
    std::wstring cancelLabel_;
    std::wstring defaultExtension_;
    GUID clientGuid_ = {};
    bool hasClientGuid_ = false;
    ComPtr<IUnknown> site_;
    ComPtr<IPropertyStore> properties_;
    ComPtr<IPropertyDescriptionList> collectedProperties_;
    BOOL appendDefault_ = FALSE;
    bool pickerUsed_ = false;
};

} // namespace orv
