// IFileDialog's setters and getters, and Close. Each setter stores, passes the call on to an attached
// system dialog and then sends the live update; outside a picker run the send does nothing.
#include "dialog/forwarding.h"
#include "folders/user_registry.h"
#include "picker/shell_items.h"
#include "picker/utf.h"
#include "server/com_boundary.h"
#include "server/log.h"

namespace orv
{

namespace
{

// Stores a text setting, passes it on and sends it under `verb`.
template <class Call>
HRESULT SetText(FileDialog& dialog, std::wstring& slot, LPCWSTR text, const char* verb, Call&& passOn)
{
    return ComBoundary([&] {
        slot = TextOf(text);
        PassOn(dialog, [&](IFileDialog* system) { passOn(system, text); });
        dialog.SendToPicker({verb, ToUtf8(slot)});
        return S_OK;
    });
}

} // namespace

HRESULT STDMETHODCALLTYPE FileDialog::SetFileTypes(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) noexcept
{
    if (!rgFilterSpec && cFileTypes != 0)
        return E_INVALIDARG;
    if (!fileTypes.empty())
        return E_UNEXPECTED;
    return ComBoundary([&] {
        std::vector<FileType> types;
        types.reserve(cFileTypes);
        for (UINT i = 0; i < cFileTypes; ++i)
            types.push_back({TextOf(rgFilterSpec[i].pszName), TextOf(rgFilterSpec[i].pszSpec)});
        fileTypes = std::move(types);
        if (cFileTypes != 0 && fileTypeIndex == 0)
            fileTypeIndex = 1;
        PassOn(*this, [&](IFileDialog* system) { system->SetFileTypes(cFileTypes, rgFilterSpec); });
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::SetFileTypeIndex(UINT iFileType) noexcept
{
    return ComBoundary([&] {
        PassOn(*this, [&](IFileDialog* system) { system->SetFileTypeIndex(iFileType); });
        UINT count = UINT(fileTypes.size());
        if (count == 0)
            fileTypeIndex = iFileType;
        else if (iFileType == 0)
            fileTypeIndex = 1;
        else
            fileTypeIndex = iFileType > count ? count : iFileType;
        SendToPicker({"type", DecimalText(fileTypeIndex)});
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetFileTypeIndex(UINT* piFileType) noexcept
{
    WriteLog("%s", "GetFileTypeIndex");
    if (!piFileType)
        return E_POINTER;
    if (systemDialog)
        return systemDialog->GetFileTypeIndex(piFileType);
    *piFileType = fileTypeIndex;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetOptions(FILEOPENDIALOGOPTIONS fos) noexcept
{
    return ComBoundary([&] {
        options = fos;
        PassOn(*this, [&](IFileDialog* system) { system->SetOptions(fos); });
        SendToPicker({"options", HexText(options)});
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetOptions(FILEOPENDIALOGOPTIONS* pfos) noexcept
{
    WriteLog("%s", "GetOptions");
    if (!pfos)
        return E_POINTER;
    if (systemDialog)
        return systemDialog->GetOptions(pfos);
    *pfos = options;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetDefaultFolder(IShellItem* psi) noexcept
{
    defaultFolder = psi;
    PassOn(*this, [&](IFileDialog* system) { system->SetDefaultFolder(psi); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetFolder(IShellItem* psi) noexcept
{
    return ComBoundary([&] {
        folder = psi;
        // After a run the host's new folder answers GetFolder, not the picker's last one, until the
        // next run starts.
        if (psi && !pickerActive)
            pickerUsed = false;
        PassOn(*this, [&](IFileDialog* system) { system->SetFolder(psi); });
        if (pickerActive && psi)
        {
            // A folder without a path text (a virtual folder) cannot be shown by the picker.
            std::wstring path = ItemToPath(psi);
            if (!path.empty())
                SendToPicker({"folder", ToUtf8(path)});
        }
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::SetFileName(LPCWSTR pszName) noexcept
{
    return SetText(*this, fileName, pszName, "filename", [](IFileDialog* s, LPCWSTR t) { s->SetFileName(t); });
}

HRESULT STDMETHODCALLTYPE FileDialog::GetFileName(LPWSTR* pszName) noexcept
{
    WriteLog("%s", "GetFileName");
    if (systemDialog)
        return systemDialog->GetFileName(pszName);
    return CopyToTaskMemory(fileName, pszName);
}

HRESULT STDMETHODCALLTYPE FileDialog::SetTitle(LPCWSTR pszTitle) noexcept
{
    return SetText(*this, title, pszTitle, "title", [](IFileDialog* s, LPCWSTR t) { s->SetTitle(t); });
}

HRESULT STDMETHODCALLTYPE FileDialog::SetOkButtonLabel(LPCWSTR pszText) noexcept
{
    return SetText(*this, okLabel, pszText, "ok", [](IFileDialog* s, LPCWSTR t) { s->SetOkButtonLabel(t); });
}

HRESULT STDMETHODCALLTYPE FileDialog::SetFileNameLabel(LPCWSTR pszLabel) noexcept
{
    return SetText(*this, fileNameLabel, pszLabel, "namelabel",
                   [](IFileDialog* s, LPCWSTR t) { s->SetFileNameLabel(t); });
}

HRESULT STDMETHODCALLTYPE FileDialog::AddPlace(IShellItem* psi, FDAP fdap) noexcept
{
    if (!psi)
        return E_INVALIDARG;
    return ComBoundary([&] {
        places.push_back({psi, fdap});
        PassOn(*this, [&](IFileDialog* system) { system->AddPlace(psi, fdap); });
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::SetDefaultExtension(LPCWSTR pszDefaultExtension) noexcept
{
    return SetText(*this, defaultExtension, pszDefaultExtension, "defext",
                   [](IFileDialog* s, LPCWSTR t) { s->SetDefaultExtension(t); });
}

HRESULT STDMETHODCALLTYPE FileDialog::Close(HRESULT hr) noexcept
{
    if (systemDialog)
        return systemDialog->Close(hr);
    if (!pickerActive)
        return E_UNEXPECTED;
    // The modal loop sees this after the message or window message being handled.
    closeResult = hr;
    closing = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::SetClientGuid(REFGUID guid) noexcept
{
    // A host may not pass a null GUID, but reading through one would bring the host down. The asm
    // keeps the compiler from assuming a reference is never null.
    const GUID* given = &guid;
    asm("" : "+r"(given));
    if (!given)
        return E_INVALIDARG;
    clientGuid = *given;
    hasClientGuid = true;
    PassOn(*this, [&](IFileDialog* system) { system->SetClientGuid(guid); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDialog::ClearClientData() noexcept
{
    return ComBoundary([&] {
        PassOn(*this, [](IFileDialog* system) { system->ClearClientData(); });
        UniqueKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kFoldersKey, 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
            return S_OK;
        RegDeleteValueW(key.get(), ClientKey().c_str());
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE FileDialog::SetFilter(IShellItemFilter*) noexcept
{
    // The picker cannot ask the host about each item it lists, so a filter is accepted and ignored.
    return S_OK;
}

} // namespace orv
