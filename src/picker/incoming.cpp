// Every message the file manager sends: the state it changes, the host's sinks it notifies and the
// reply it gets. State is written before the notification that reports it, so sinks that call the
// getters see it. Unknown verbs, and verbs in another letter case, are ignored. What the host would
// take as a fact (a path, a type index, a control id) is checked first; a message that fails is
// logged and changes nothing, so the host never sees a state the user did not choose.
#include "picker/incoming.h"

#include "base/log.h"
#include "picker/incoming_controls.h"
#include "peer/ok_rules.h"
#include "picker/refusal.h"
#include "shell/shell_items.h"
#include "text/numbers.h"
#include "text/path_form.h"
#include "text/path_text.h"
#include "text/utf.h"
#include "wire/protocol_version.h"

#include <optional>

namespace orv
{

namespace
{

constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// A path whose bytes are not UTF-8 names no file: converted, it would name another one.
std::optional<std::wstring> PathField(std::string_view escaped)
{
    std::string bytes = UnescapeField(escaped);
    if (!IsWellFormedUtf8(bytes))
        return std::nullopt;
    return AcceptedPickerPath(ToUtf16(bytes));
}

// Between the steps of a long check: the host's queue is pumped now and then, so a large "ok" does
// not freeze its windows. Looking at the clock costs little; the run's pump looks at the queue only
// when its time has come.
class RunPacer final : public OkPacer
{
  public:
    explicit RunPacer(LiveRun* run) noexcept : run_(run) {}
    bool KeepGoing() override { return !run_ || run_->Pump(); }

  private:
    LiveRun* run_;
};

// The paths from field `first` on, each in its stored form; nothing when one of them fails the form,
// and then `failed` is its place among them (counting from 1), or 0 when the pacer stopped.
std::optional<PathList> PathsFrom(const MessageView& message, size_t first, unsigned& failed,
                                  OkPacer* pacer = nullptr)
{
    // Reading the form costs well under a microsecond a path: the pacer is asked every few thousand.
    constexpr size_t kPathsBetweenPaces = 4096;
    PathList paths;
    MessageView::Cursor cursor = message.FieldsFrom(first);
    for (std::string_view escaped; cursor.Next(escaped);)
    {
        if (pacer && paths.size() % kPathsBetweenPaces == kPathsBetweenPaces - 1 && !pacer->KeepGoing())
        {
            failed = 0;
            return std::nullopt;
        }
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

void LogTypeIgnored(LiveRun* run, const char* verb, UINT index, const DialogSettings& settings)
{
    Refuse(run, "%s: type %u ignored, %u types", verb, index, unsigned(settings.fileTypes().size()));
}

// A file manager may name the protocol it speaks after its window. Only the log hears of it: the
// messages of every number are read alike, and a number that is not one changes nothing.
void LogPickerProtocol(const MessageView& message)
{
    if (message.FieldCount() < 3)
        return;
    uint32_t number = 0;
    if (ReadId(message.Field(2), number))
        WriteLog("file manager speaks protocol %u, the library %u", unsigned(number), kProtocolVersion);
    else
        WriteLog("ready: the protocol \"%s\" is not a number, ignored",
                 LoggableText(message.Field(2).substr(0, 40)).c_str());
}

// The number of paths an "ok" carries, counted without reading them.
size_t OkPathCount(const MessageView& message)
{
    size_t fields = message.FieldCount();
    return fields > 2 ? fields - 2 : 0;
}

// "ok": delivers exactly the paths it names, or refuses and changes nothing. The checks run cheapest
// first, so a bad "ok" costs little more than reading it; those that ask the file system or the
// shell pump the host's queue now and then. They judge the options as they were when "ok" came: a
// host's SetOptions meanwhile applies to the next one. A Close or WM_QUIT meanwhile ends the run
// with no answer taken.
[[nodiscard]] MessageOutcome HandleOk(DialogParts& parts, LiveRun& run, const MessageView& message)
{
    // A refused "ok" changes nothing and is answered as a vetoed one, with the reason: the picker
    // stays open.
    auto refuse = [&](const OkFault& fault) {
        Refuse(&run, fault.format, fault.number);
        parts.runSlot.SendToPicker({"reply", "ok", "refuse", RefusalWord(fault.refusal)});
        return MessageOutcome();
    };
    const OkRules rules{parts.settings.options(), parts.settings.isSave(), run.TakeOverwritePermission()};
    if (OkFault fault = CountFault(rules, OkPathCount(message)))
        return refuse(fault);
    RunPacer pacer(&run);
    unsigned failed = 0;
    std::optional<PathList> paths = PathsFrom(message, 2, failed, &pacer);
    if (!paths && failed == 0)
        return {};
    if (!paths)
        return refuse(PathFault(ToUtf16(UnescapeField(message.EscapedField(failed + 1))), failed));
    if (OkFault fault = FormFault(rules, *paths))
        return refuse(fault);
    PathList sent;
    FileSystemCheck followed = FollowShortcuts(rules, *paths, sent, pacer);
    if (followed.fault)
        return refuse(followed.fault);
    if (followed.stopped)
        return {};
    std::vector<DWORD> attributes;
    // Read once per folder where the answer has several paths, for the rules and for the items.
    FolderPlan plan(*paths);
    FileSystemCheck checked = CheckFileSystem(rules, *paths, attributes, pacer, sent, &plan);
    if (checked.fault)
        return refuse(checked.fault);
    if (checked.stopped)
        return {};
    IdLists lists;
    lists.reserve(paths->size());
    NamingIdListMaker maker(&plan);
    for (size_t i = 0; i < paths->size(); ++i)
    {
        if (!pacer.KeepGoing())
            return {};
        lists.push_back(maker.Make((*paths)[i], attributes[i]));
        if (!lists.back())
            return refuse(ItemFault(unsigned(i + 1)));
    }

    DialogSettings& settings = parts.settings;
    PickerResults& results = parts.results;
    UINT index = ReadNumber32(message.Field(1));
    if (!settings.PickerChoseType(index) && (index != 0 || !settings.fileTypes().empty()))
        LogTypeIgnored(&run, "ok", index, settings);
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
        return {};
    if (accepted)
        return {true, S_OK};
    results.ClearResults();
    parts.runSlot.SendToPicker({"reply", "ok", "refuse", RefusalWord(OkRefusal::Host)});
    return {};
}

} // namespace

MessageOutcome HandlePickerMessage(DialogParts& parts, const MessageView& message)
{
    LiveRun* run = parts.runSlot.run();
    if (!run)
        return {};
    DialogSettings& settings = parts.settings;
    EventSinks& sinks = parts.sinks;
    std::string verb = message.Field(0);
    bool answer = verb == "ok" || verb == "cancel";
    // File managers send nothing before "ready"; an answer still ends the run.
    if (!run->pickerReady() && verb != "ready" && !answer)
    {
        Refuse(run, "ignored before ready");
        return {};
    }
    if (verb == "ready")
    {
        // Only the low 32 bits of a window handle count, so a 32-bit host keeps the low half of a
        // 64-bit file manager's (sign-extended) handle.
        HWND window = reinterpret_cast<HWND>(uintptr_t(ReadNumber64(message.Field(1))));
        if (run->pickerReady())
        {
            Refuse(run, "ready ignored: the picker is ready already");
            return {};
        }
        if (DWORD resident = run->residentPid())
        {
            // The session then goes as one that sent no "ready".
            DWORD windowPid = 0;
            if (!GetWindowThreadProcessId(window, &windowPid) || windowPid != resident)
            {
                Refuse(run, "ready refused: window %llu is of process %lu, not of the resident %lu",
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)),
                       static_cast<unsigned long>(windowPid), static_cast<unsigned long>(resident));
                return {};
            }
        }
        (void)run->MarkReady(window);
        LogPickerProtocol(message);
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
            Refuse(run, "folder ignored: not a path");
            return {};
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
            Refuse(run, "sel ignored: entry %u is not a path", failed);
            return {};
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
            LogTypeIgnored(run, "type", index, settings);
            return {};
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
        const OkRules rules{settings.options(), settings.isSave(), {}};
        if (!path)
            Refuse(run, "overwrite: not a path, no sink asked");
        else if (!AsksOverwrite(rules))
            Refuse(run, "overwrite: this dialog asks no overwrite question, no sink asked");
        else if (ComPtr<IShellItem> item = PathToItem(*path))
            sinks.NotifyOverwrite(parts.self, item.Get(), response);
        // Only an answer that lets the file manager go on lets the next "ok" name that file.
        run->AllowOverwrite(path && response != FDEOR_REFUSE ? std::move(*path) : std::wstring());
        parts.runSlot.SendToPicker({"reply", "overwrite", OverwriteAnswer(response)});
    }
    else if (verb == "ok")
    {
        return HandleOk(parts, *run, message);
    }
    else if (verb == "cancel")
    {
        return {true, kCancelled};
    }
    return {};
}

} // namespace orv
