// Every message the file manager sends: the state it changes, the host's sinks it notifies and the
// reply it gets. State is written before the notification that reports it, so sinks that call the
// getters see it. Unknown verbs, and verbs in another letter case, are ignored. What the host would
// take as a fact (a path, a type index, a control id) is checked first; a message that fails is
// logged and changes nothing, so the host never sees a state the user did not choose.
#include "picker/incoming.h"

#include "base/log.h"
#include "picker/incoming_controls.h"
#include "shell/shell_items.h"
#include "text/numbers.h"
#include "text/path_form.h"
#include "text/path_text.h"
#include "text/utf.h"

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

void LogTypeIgnored(const char* verb, UINT index, const DialogSettings& settings)
{
    WriteLog("%s: type %u ignored, %u types", verb, index, unsigned(settings.fileTypes().size()));
}

// "ok": delivers exactly the paths it names, or refuses and changes nothing.
void HandleOk(DialogParts& parts, LiveRun& run, const MessageView& message, bool& done, HRESULT& result)
{
    // A refused "ok" changes nothing and is answered as a vetoed one: the picker stays open.
    auto refuse = [&](const char* format, unsigned path)
    {
        WriteLog(format, path);
        parts.run.SendToPicker({"reply", "ok", "refuse"});
    };
    unsigned failed = 0;
    std::optional<PathList> paths = PathsFrom(message, 2, failed);
    if (!paths)
        return refuse("ok refused: path %u is not a path", failed);
    if (paths->empty())
        return refuse("ok refused: no path", 0);
    IdLists lists;
    lists.reserve(paths->size());
    for (size_t i = 0; i < paths->size(); ++i)
    {
        lists.push_back(NamingIdList((*paths)[i]));
        if (!lists.back())
            return refuse("ok refused: no item names path %u", unsigned(i + 1));
    }

    DialogSettings& settings = parts.settings;
    PickerResults& results = parts.results;
    UINT index = ReadNumber32(message.Field(1));
    if (!settings.PickerChoseType(index) && (index != 0 || !settings.fileTypes().empty()))
        LogTypeIgnored("ok", index, settings);
    results.TakeResults(std::move(*paths), std::move(lists));
    const PathList& chosen = results.resultPaths();
    if (!(settings.options() & FOS_PICKFOLDERS) && chosen.size() == 1 && chosen.front() != kThisPcPath)
        settings.PickerNamedFile(FileNameOf(chosen.front()));
    bool accepted = true;
    {
        LiveRun::FileOkScope scope(run);
        parts.sinks.NotifyFileOk(parts.self, accepted);
    }
    WriteLog("ok: %u paths, OnFileOk %s, closing=%d", unsigned(results.resultPaths().size()),
             accepted ? "accepted" : "refused", run.closing() ? 1 : 0);
    if (run.closing())
        return;
    if (accepted)
    {
        done = true;
        result = S_OK;
    }
    else
    {
        results.ClearResults();
        parts.run.SendToPicker({"reply", "ok", "refuse"});
    }
}

} // namespace

void HandlePickerMessage(DialogParts& parts, const MessageView& message, bool& done, HRESULT& result)
{
    LiveRun* run = parts.run.run();
    if (!run)
        return;
    DialogSettings& settings = parts.settings;
    EventSinks& sinks = parts.sinks;
    std::string verb = message.Field(0);
    bool answer = verb == "ok" || verb == "cancel";
    // File managers send nothing before "ready"; an answer still ends the run.
    if (!run->pickerReady() && verb != "ready" && !answer)
    {
        WriteLog("ignored before ready");
        return;
    }
    if (verb == "ready")
    {
        // Only the low 32 bits of a window handle count, so a 32-bit host keeps the low half of a
        // 64-bit file manager's (sign-extended) handle.
        if (!run->MarkReady(reinterpret_cast<HWND>(uintptr_t(ReadNumber64(message.Field(1))))))
        {
            WriteLog("ready ignored: the picker is ready already");
            return;
        }
        sinks.NotifyFolderChange(parts.self);
        if (!settings.fileTypes().empty())
            sinks.NotifyTypeChange(parts.self);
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
        parts.results.PickerOpened(std::move(*path));
        if (ComPtr<IShellItem> item = PathToItem(parts.results.pickerFolder()))
            sinks.NotifyFolderChanging(parts.self, item.Get());
        sinks.NotifyFolderChange(parts.self);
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
        parts.results.PickerSelected(std::move(*paths));
        sinks.NotifySelectionChange(parts.self);
    }
    else if (verb == "filename")
    {
        settings.PickerNamedFile(ToUtf16(message.Field(1)));
    }
    else if (verb == "type")
    {
        UINT index = ReadNumber32(message.Field(1));
        if (!settings.PickerChoseType(index))
        {
            LogTypeIgnored("type", index, settings);
            return;
        }
        sinks.NotifyTypeChange(parts.self);
    }
    else if (HandleControlEvent(parts, verb, message))
    {
    }
    else if (verb == "overwrite")
    {
        FDE_OVERWRITE_RESPONSE response = FDEOR_DEFAULT;
        std::optional<std::wstring> path = PathField(message.EscapedField(1));
        if (!path)
            WriteLog("overwrite: not a path, no sink asked");
        else if (ComPtr<IShellItem> item = PathToItem(*path))
            sinks.NotifyOverwrite(parts.self, item.Get(), response);
        parts.run.SendToPicker({"reply", "overwrite", OverwriteAnswer(response)});
    }
    else if (verb == "ok")
    {
        HandleOk(parts, *run, message, done, result);
    }
    else if (verb == "cancel")
    {
        done = true;
        result = kCancelled;
    }
}

} // namespace orv
