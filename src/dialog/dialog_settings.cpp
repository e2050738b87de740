// IFileDialog's setters and getters. Each setter stores, passes the call on to an attached system
// dialog and then sends the live update; outside a picker run the send does nothing.
#include "dialog/dialog_settings.h"

#include "base/com_boundary.h"
#include "base/log.h"
#include "dialog/forwarding.h"
#include "shell/shell_items.h"
#include "text/utf.h"

namespace orv
{

namespace
{

// Stores a text setting, passes it on and sends it under `verb`.
template <class Call>
[[nodiscard]] HRESULT SetText(PickerSender& picker, const SystemDialogPort& system, std::wstring& slot,
                              LPCWSTR text, const char* verb, Call&& passOn)
{
    return ComBoundary([&] {
        slot = TextOf(text);
        PassOn(system, [&](IFileDialog* attached) { passOn(attached, text); });
        picker.SendToPicker({verb, ToUtf8(slot)});
        return S_OK;
    });
}

} // namespace

DialogSettings::DialogSettings(bool save, PickerSender& picker, SystemDialogPort& system) noexcept
    : picker_(picker), system_(system), isSave_(save),
      options_(save ? kSaveDefaultOptions : kOpenDefaultOptions)
{
}

HRESULT DialogSettings::SetFileTypes(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) noexcept
{
    if (!rgFilterSpec && cFileTypes != 0)
        return E_INVALIDARG;
    // Given once, and never while a dialog is displayed: the picker cannot take a new list, and the
    // system dialog refuses one as well.
    if (!fileTypes_.empty() || picker_.showInProgress())
        return E_UNEXPECTED;
    return ComBoundary([&] {
        std::vector<FileType> types;
        types.reserve(cFileTypes);
        for (UINT i = 0; i < cFileTypes; ++i)
            types.push_back({TextOf(rgFilterSpec[i].pszName), TextOf(rgFilterSpec[i].pszSpec)});
        fileTypes_ = std::move(types);
        if (cFileTypes != 0 && fileTypeIndex_ == 0)
            fileTypeIndex_ = 1;
        PassOn(system_, [&](IFileDialog* attached) { attached->SetFileTypes(cFileTypes, rgFilterSpec); });
        return S_OK;
    });
}

HRESULT DialogSettings::SetFileTypeIndex(UINT iFileType) noexcept
{
    return ComBoundary([&] {
        PassOn(system_, [&](IFileDialog* attached) { attached->SetFileTypeIndex(iFileType); });
        UINT count = UINT(fileTypes_.size());
        if (count == 0)
            fileTypeIndex_ = iFileType;
        else if (iFileType == 0)
            fileTypeIndex_ = 1;
        else
            fileTypeIndex_ = iFileType > count ? count : iFileType;
        picker_.SendToPicker({"type", DecimalText(fileTypeIndex_)});
        return S_OK;
    });
}

HRESULT DialogSettings::GetFileTypeIndex(UINT* piFileType) noexcept
{
    WriteLog("%s", "GetFileTypeIndex");
    if (!piFileType)
        return E_POINTER;
    if (IFileDialog* attached = system_.Attached())
        return attached->GetFileTypeIndex(piFileType);
    *piFileType = fileTypeIndex_;
    return S_OK;
}

HRESULT DialogSettings::SetOptions(FILEOPENDIALOGOPTIONS fos) noexcept
{
    return ComBoundary([&] {
        options_ = fos;
        PassOn(system_, [&](IFileDialog* attached) { attached->SetOptions(fos); });
        picker_.SendToPicker({"options", HexText(options_)});
        return S_OK;
    });
}

HRESULT DialogSettings::GetOptions(FILEOPENDIALOGOPTIONS* pfos) noexcept
{
    WriteLog("%s", "GetOptions");
    if (!pfos)
        return E_POINTER;
    if (IFileDialog* attached = system_.Attached())
        return attached->GetOptions(pfos);
    *pfos = options_;
    return S_OK;
}

HRESULT DialogSettings::SetDefaultFolder(IShellItem* psi) noexcept
{
    defaultFolder_ = psi;
    PassOn(system_, [&](IFileDialog* attached) { attached->SetDefaultFolder(psi); });
    return S_OK;
}

HRESULT DialogSettings::SetFolder(IShellItem* psi) noexcept
{
    return ComBoundary([&] {
        folder_ = psi;
        const bool live = picker_.pickerActive();
        // After a run the host's new folder answers GetFolder, not the picker's last one, until the
        // next run starts.
        if (psi && !live)
            pickerUsed_ = false;
        PassOn(system_, [&](IFileDialog* attached) { attached->SetFolder(psi); });
        if (live && psi)
        {
            // A folder without a path text (a virtual folder) cannot be shown by the picker.
            std::wstring path = ItemToPath(psi);
            if (!path.empty())
                picker_.SendToPicker({"folder", ToUtf8(path)});
        }
        return S_OK;
    });
}

HRESULT DialogSettings::SetFileName(LPCWSTR pszName) noexcept
{
    return SetText(picker_, system_, fileName_, pszName, "filename",
                   [](IFileDialog* s, LPCWSTR t) { s->SetFileName(t); });
}

HRESULT DialogSettings::GetFileName(LPWSTR* pszName) noexcept
{
    WriteLog("%s", "GetFileName");
    if (IFileDialog* attached = system_.Attached())
        return attached->GetFileName(pszName);
    return CopyToTaskMemory(fileName_, pszName);
}

HRESULT DialogSettings::SetTitle(LPCWSTR pszTitle) noexcept
{
    return SetText(picker_, system_, title_, pszTitle, "title",
                   [](IFileDialog* s, LPCWSTR t) { s->SetTitle(t); });
}

HRESULT DialogSettings::SetOkButtonLabel(LPCWSTR pszText) noexcept
{
    return SetText(picker_, system_, okLabel_, pszText, "ok",
                   [](IFileDialog* s, LPCWSTR t) { s->SetOkButtonLabel(t); });
}

HRESULT DialogSettings::SetFileNameLabel(LPCWSTR pszLabel) noexcept
{
    return SetText(picker_, system_, fileNameLabel_, pszLabel, "namelabel",
                   [](IFileDialog* s, LPCWSTR t) { s->SetFileNameLabel(t); });
}

HRESULT DialogSettings::AddPlace(IShellItem* psi, FDAP fdap) noexcept
{
    if (!psi)
        return E_INVALIDARG;
    return ComBoundary([&] {
        places_.push_back({psi, fdap});
        PassOn(system_, [&](IFileDialog* attached) { attached->AddPlace(psi, fdap); });
        return S_OK;
    });
}

HRESULT DialogSettings::SetDefaultExtension(LPCWSTR pszDefaultExtension) noexcept
{
    return SetText(picker_, system_, defaultExtension_, pszDefaultExtension, "defext",
                   [](IFileDialog* s, LPCWSTR t) { s->SetDefaultExtension(t); });
}

HRESULT DialogSettings::SetClientGuid(REFGUID guid) noexcept
{
    // A host may not pass a null GUID, but reading through one would bring the host down. The asm
    // keeps the compiler from assuming a reference is never null.
    const GUID* given = &guid;
    asm("" : "+r"(given));
    if (!given)
        return E_INVALIDARG;
    // A Show reads its remembered folder under one key and writes the folder picked under the same.
    if (picker_.showInProgress())
        return E_UNEXPECTED;
    clientGuid_ = *given;
    hasClientGuid_ = true;
    PassOn(system_, [&](IFileDialog* attached) { attached->SetClientGuid(guid); });
    return S_OK;
}

HRESULT DialogSettings::SetFilter(IShellItemFilter*) noexcept
{
    // The picker cannot ask the host about each item it lists, so a filter is accepted and ignored.
    return S_OK;
}

HRESULT DialogSettings::SetSite(IUnknown* pUnkSite) noexcept
{
    site_ = pUnkSite;
    return S_OK;
}

HRESULT DialogSettings::GetSite(REFIID riid, void** ppvSite) noexcept
{
    if (!ppvSite)
        return E_POINTER;
    *ppvSite = nullptr;
    // Held across the call: the site's QueryInterface may replace it.
    ComPtr<IUnknown> current = site_;
    if (!current)
        return E_FAIL;
    return current->QueryInterface(riid, ppvSite);
}

void DialogSettings::PickerNamedFile(std::wstring name) noexcept
{
    fileName_.swap(name);
}

bool DialogSettings::TypeIndexInRange(UINT index) const noexcept
{
    return !fileTypes_.empty() && index >= 1 && index <= fileTypes_.size();
}

bool DialogSettings::PickerChoseType(UINT index) noexcept
{
    if (!TypeIndexInRange(index))
        return false;
    fileTypeIndex_ = index;
    return true;
}

void DialogSettings::StartRun(std::wstring startName) noexcept
{
    fileName_.swap(startName);
    pickerUsed_ = true;
}

void DialogSettings::GiveBackRun(std::wstring& fileName, bool pickerUsed) noexcept
{
    fileName_.swap(fileName);
    pickerUsed_ = pickerUsed;
}

void DialogSettings::ReleaseInterfaces() noexcept
{
    for (Place& place : places_)
        place.item.Reset();
    defaultFolder_.Reset();
    folder_.Reset();
    saveAsItem_.Reset();
    navigationRoot_.Reset();
    site_.Reset();
    properties_.Reset();
    collectedProperties_.Reset();
}

} // namespace orv
