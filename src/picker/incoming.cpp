// Every message the file manager sends: the state it changes, the host's sinks it notifies and the
// reply it gets. State is written before the notification that reports it, so sinks that call the
// getters see it. Unknown verbs, and verbs in another letter case, are ignored.
#include "picker/numbers.h"
#include "picker/path_text.h"
#include "picker/shell_items.h"
#include "picker/utf.h"
#include "server/file_dialog.h"
#include "server/log.h"

namespace orv
{

namespace
{

constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// Field n, or an empty text when the message is shorter.
std::string_view Field(const PickerMessage& message, size_t n)
{
    return n < message.size() ? std::string_view(message[n]) : std::string_view();
}

std::vector<std::wstring> PathsFrom(const PickerMessage& message, size_t first)
{
    std::vector<std::wstring> paths;
    for (size_t i = first; i < message.size(); ++i)
        paths.push_back(ToUtf16(message[i]));
    return paths;
}

const char* OverwriteAnswer(FDE_OVERWRITE_RESPONSE response)
{
    switch (response)
    {
    case FDEOR_ACCEPT:
        return "accept";
    case FDEOR_REFUSE:
        return "refuse";
    default:
        return "ask";
    }
}

} // namespace

void FileDialog::HandlePickerMessage(const PickerMessage& message, bool& done, HRESULT& result)
{
    std::string_view verb = Field(message, 0);
    if (verb == "ready")
    {
        // Only the low 32 bits of a window handle count, so a 32-bit host keeps the low half of a
        // 64-bit file manager's (sign-extended) handle.
        pickerWindow = reinterpret_cast<HWND>(uintptr_t(ReadNumber64(Field(message, 1))));
        NotifyFolderChange();
        if (!fileTypes.empty())
            NotifyTypeChange();
    }
    else if (verb == "folder")
    {
        pickerFolder = ToUtf16(Field(message, 1));
        if (ComPtr<IShellItem> item = PathToItem(pickerFolder))
            NotifyFolderChanging(item.Get());
        NotifyFolderChange();
    }
    else if (verb == "sel")
    {
        selectionPaths = PathsFrom(message, 1);
        NotifySelectionChange();
    }
    else if (verb == "filename")
    {
        fileName = ToUtf16(Field(message, 1));
    }
    else if (verb == "type")
    {
        fileTypeIndex = ReadNumber32(Field(message, 1));
        NotifyTypeChange();
    }
    else if (verb == "check")
    {
        uint32_t id = 0;
        CustomControl* control = ReadId(Field(message, 1), id) ? FindControl(id) : nullptr;
        if (!control)
            return;
        control->checkState = Field(message, 2) == "1" ? 1 : 0;
        NotifyCheckButtonToggled(id, control->checkState);
    }
    else if (verb == "pick")
    {
        uint32_t id = 0;
        uint32_t item = 0;
        CustomControl* control = ReadId(Field(message, 1), id) ? FindControl(id) : nullptr;
        if (!control || !ReadId(Field(message, 2), item))
            return;
        // The Open drop-down keeps the user's choice too, so the host can read which one was made.
        if (control->kind == ControlKind::ComboBox || control->kind == ControlKind::RadioButtonList ||
            control->kind == ControlKind::OpenDropDown)
            control->selectedItem = item;
        NotifyItemSelected(id, item);
    }
    else if (verb == "button")
    {
        uint32_t id = 0;
        if (ReadId(Field(message, 1), id))
            NotifyButtonClicked(id);
    }
    else if (verb == "edit")
    {
        uint32_t id = 0;
        if (CustomControl* control = ReadId(Field(message, 1), id) ? FindControl(id) : nullptr)
            control->text = ToUtf16(Field(message, 2));
    }
    else if (verb == "activating")
    {
        uint32_t id = 0;
        if (ReadId(Field(message, 1), id))
            NotifyControlActivating(id);
    }
    else if (verb == "overwrite")
    {
        FDE_OVERWRITE_RESPONSE response = FDEOR_DEFAULT;
        if (ComPtr<IShellItem> item = PathToItem(ToUtf16(Field(message, 1))))
            NotifyOverwrite(item.Get(), response);
        SendToPicker({"reply", "overwrite", OverwriteAnswer(response)});
    }
    else if (verb == "ok")
    {
        fileTypeIndex = ReadNumber32(Field(message, 1));
        resultPaths = PathsFrom(message, 2);
        if (!(options & FOS_PICKFOLDERS) && resultPaths.size() == 1)
            fileName = FileNameOf(resultPaths.front());
        bool accepted = true;
        inFileOk = true;
        try
        {
            NotifyFileOk(accepted);
        }
        catch (...)
        {
            inFileOk = false;
            throw;
        }
        inFileOk = false;
        WriteLog("ok: %u paths, OnFileOk %s, closing=%d", unsigned(resultPaths.size()),
                 accepted ? "accepted" : "refused", closing ? 1 : 0);
        if (closing)
            return;
        if (accepted)
        {
            done = true;
            result = S_OK;
        }
        else
        {
            resultPaths.clear();
            SendToPicker({"reply", "ok", "refuse"});
        }
    }
    else if (verb == "cancel")
    {
        done = true;
        result = kCancelled;
    }
}

} // namespace orv
