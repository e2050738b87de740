#include "host_sink.h"

#include "shell/shell_items.h"

namespace conformance
{

HRESULT HostSink::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFileDialogEvents)
        *ppv = static_cast<IFileDialogEvents*>(this);
    else if (riid == IID_IFileDialogControlEvents)
        *ppv = static_cast<IFileDialogControlEvents*>(this);
    else
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT HostSink::OnFileOk(IFileDialog*)
{
    ++counts_.fileOks;
    probe_("while its \"ok\" waited for OnFileOk");
    if (options_.refuseOk && counts_.fileOksRefused == 0)
    {
        ++counts_.fileOksRefused;
        return S_FALSE;
    }
    return S_OK;
}

HRESULT HostSink::OnFolderChange(IFileDialog* dialog)
{
    // The first comes from "ready": the picker is open, so what changes now goes out live.
    if (++counts_.folderChanges == 1)
    {
        if (options_.live)
            ChangeSettings(dialog);
        if (options_.controls)
            ChangeControls(dialog);
    }
    return S_OK;
}

HRESULT HostSink::OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE* response)
{
    ++counts_.overwrites;
    // A host may message the picker's window while the file manager waits for the reply.
    probe_("while its \"overwrite\" waited for the reply");
    *response = options_.overwrite;
    return S_OK;
}

void HostSink::ChangeSettings(IFileDialog* dialog)
{
    dialog->SetTitle(L"orv conformance (changed)");
    dialog->SetOkButtonLabel(L"Take");
    dialog->SetFileNameLabel(L"Name:");
    // The folder already shown: no change, which the file manager does not report back.
    if (orv::ComPtr<IShellItem> item = orv::PathToItem(folder_))
        dialog->SetFolder(item.Get());
    dialog->SetFileName(kLiveFileName);
    dialog->SetFileTypeIndex(kLiveType);
    dialog->SetDefaultExtension(kLiveDefaultExtension);
    counts_.liveSent = true;
}

void HostSink::ChangeControls(IFileDialog* dialog)
{
    orv::ComPtr<IFileDialogCustomize> customize;
    if (FAILED(dialog->QueryInterface(IID_PPV_ARGS(&customize))))
        return;
    customize->SetControlLabel(kCheckId, L"Conformance check (changed)");
    customize->AddControlItem(kComboId, kThirdItem, L"Third");
    customize->RemoveControlItem(kComboId, kSecondItem);
    customize->SetControlState(kMemberId, CDCS_INACTIVE);
    counts_.controlsChanged = true;
}

} // namespace conformance
