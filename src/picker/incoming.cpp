// Every message the file manager sends: the state it changes, the host's sinks it notifies and the
// reply it gets. State is written before the notification that reports it, so sinks that call the
// getters see it. Unknown verbs, and verbs in another letter case, are ignored. What the host would
// take as a fact (a path, a type index, a control id) is checked first; a message that fails is
// logged and changes nothing, so the host never sees a state the user did not choose.
#include "picker/incoming_controls.h"
#include "picker/numbers.h"
#include "picker/path_form.h"
#include "picker/path_text.h"
#include "picker/shell_items.h"
#include "picker/utf.h"
#include "server/file_dialog.h"
#include "server/log.h"

#include <optional>

namespace orv
{

namespace
{

constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

std::optional<std::wstring> PathField(std::string_view escaped)
{
    return AcceptedPickerPath(ToUtf16(UnescapeField(escaped)));
}

// The paths from field `first` on, each in its stored form; nothing when one of them fails the form,
// and then `failed` is its place among them (counting from 1).
std::optional<PathList> PathsFrom(const MessageView& message, size_t first, unsigned& failed)
{
    PathList paths;
    MessageView::Cursor cursor = message.FieldsFrom(first);
    for (std::string_view escaped; cursor.Next(escaped);)
    {
        std::optional<std::wstring> path = PathField(escaped);
        if (!path)
        {
            failed = unsigned(paths.size() + 1);
            return std::nullopt;
        }
        paths.push_back(*path);
    }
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

// A type index the host can use: 1 to the number of types. Clamping, as SetFileTypeIndex does, would
// report a type the user did not choose.
bool TypeIndexInRange(const FileDialog& dialog, UINT index)
{
    return !dialog.fileTypes.empty() && index >= 1 && index <= dialog.fileTypes.size();
}

void LogTypeIgnored(const char* verb, UINT index, const FileDialog& dialog)
{
    WriteLog("%s: type %u ignored, %u types", verb, index, unsigned(dialog.fileTypes.size()));
}

} // namespace

void FileDialog::HandlePickerMessage(const MessageView& message, bool& done, HRESULT& result)
{
    std::string verb = message.Field(0);
    bool answer = verb == "ok" || verb == "cancel";
    // File managers send nothing before "ready"; an answer still ends the run.
    if (!pickerReady && verb != "ready" && !answer)
    {
        WriteLog("ignored before ready");
        return;
    }
    if (verb == "ready")
    {
        if (pickerReady)
        {
            WriteLog("ready ignored: the picker is ready already");
            return;
        }
        pickerReady = true;
        // Only the low 32 bits of a window handle count, so a 32-bit host keeps the low half of a
        // 64-bit file manager's (sign-extended) handle.
        pickerWindow = reinterpret_cast<HWND>(uintptr_t(ReadNumber64(message.Field(1))));
        NotifyFolderChange();
        if (!fileTypes.empty())
            NotifyTypeChange();
    }
    else if (verb == "folder")
    {
        // "folder" alone is the computer folder.
        std::optional<std::wstring> path =
            message.FieldCount() == 1 ? std::wstring() : PathField(message.EscapedField(1));
        if (!path)
        {
            WriteLog("folder ignored: not a path");
            return;
        }
        pickerFolder = std::move(*path);
        if (ComPtr<IShellItem> item = PathToItem(pickerFolder))
            NotifyFolderChanging(item.Get());
        NotifyFolderChange();
    }
    else if (verb == "sel")
    {
        unsigned failed = 0;
        std::optional<PathList> paths = PathsFrom(message, 1, failed);
        if (!paths)
        {
            WriteLog("sel ignored: entry %u is not a path", failed);
            return;
        }
        selectionPaths = std::move(*paths);
        NotifySelectionChange();
    }
    else if (verb == "filename")
    {
        fileName = ToUtf16(message.Field(1));
    }
    else if (verb == "type")
    {
        UINT index = ReadNumber32(message.Field(1));
        if (!TypeIndexInRange(*this, index))
        {
            LogTypeIgnored("type", index, *this);
            return;
        }
        fileTypeIndex = index;
        NotifyTypeChange();
    }
    else if (HandleControlEvent(*this, verb, message))
    {
    }
    else if (verb == "overwrite")
    {
        FDE_OVERWRITE_RESPONSE response = FDEOR_DEFAULT;
        std::optional<std::wstring> path = PathField(message.EscapedField(1));
        if (!path)
            WriteLog("overwrite: not a path, no sink asked");
        else if (ComPtr<IShellItem> item = PathToItem(*path))
            NotifyOverwrite(item.Get(), response);
        SendToPicker({"reply", "overwrite", OverwriteAnswer(response)});
    }
    else if (verb == "ok")
    {
        HandleOk(message, done, result);
    }
    else if (verb == "cancel")
    {
        done = true;
        result = kCancelled;
    }
}

void FileDialog::HandleOk(const MessageView& message, bool& done, HRESULT& result)
{
    // A refused "ok" changes nothing and is answered as a vetoed one: the picker stays open.
    auto refuse = [&](const char* format, unsigned path)
    {
        WriteLog(format, path);
        SendToPicker({"reply", "ok", "refuse"});
    };
    unsigned failed = 0;
    std::optional<PathList> paths = PathsFrom(message, 2, failed);
    if (!paths)
        return refuse("ok refused: path %u is not a path", failed);
    if (paths->empty())
        return refuse("ok refused: no path", 0);
    std::vector<UniqueTaskMem<ITEMIDLIST>> lists;
    lists.reserve(paths->size());
    for (size_t i = 0; i < paths->size(); ++i)
    {
        lists.push_back(NamingIdList((*paths)[i]));
        if (!lists.back())
            return refuse("ok refused: no item names path %u", unsigned(i + 1));
    }

    UINT index = ReadNumber32(message.Field(1));
    if (TypeIndexInRange(*this, index))
        fileTypeIndex = index;
    else if (index != 0 || !fileTypes.empty())
        LogTypeIgnored("ok", index, *this);
    resultPaths = std::move(*paths);
    resultLists = std::move(lists);
    if (!(options & FOS_PICKFOLDERS) && resultPaths.size() == 1 && resultPaths.front() != kThisPcPath)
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
        resultLists.clear();
        SendToPicker({"reply", "ok", "refuse"});
    }
}

} // namespace orv
