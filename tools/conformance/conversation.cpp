// Each check states what the library relies on and what happens to a host when it is not met. What
// the library refuses is heard from the library itself, so a file manager that passes here is never
// refused there.
#include "conversation.h"

#include "default_extension.h"
#include "host_options.h"
#include "wire_rules.h"

#include "base/raii.h"
#include "folders/start_folder.h"
#include "picker/incoming.h"
#include "picker/incoming_controls.h"
#include "picker/picker_run.h"
#include "picker/request.h"
#include "server/file_dialog.h"
#include "shell/shell_items.h"
#include "text/numbers.h"
#include "text/utf.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace conformance
{
namespace
{

// A probe blocks the whole conversation for up to this long, and nothing is read from the pipe
// meanwhile.
constexpr UINT kProbeMs = 5000;
// The window is probed this often through the whole session, and from the host's notifications.
constexpr ULONGLONG kProbeEveryMs = 200;
// One budget for everything after "close": the pipe's end, the window and the exit of the process
// are all measured from the same start, not given this long each.
constexpr DWORD kAfterCloseMs = 5000;
// The longest sleep or wait in one turn of the loop after "close", so that a window that goes is
// noticed within about this time.
constexpr DWORD kAfterClosePollMs = 50;
// Framing problems beyond this many are only counted, so that one repeated mistake does not drown
// the other findings.
constexpr size_t kProblemsShown = 5;
// The host takes this long over an "ok", as a host's OnFileOk may, so that what the file manager
// sends while the outcome is pending can be seen; and writes "go" this long after the control batch,
// so that a "ready" sent before "go" can be told from one sent after it.
constexpr DWORD kOkPendingMs = 300;
constexpr DWORD kBeforeGoMs = 300;
// Counted from the moment WM_CLOSE is posted, not from "ready".
constexpr DWORD kCancelAfterCloseMs = 1000;

std::string Milliseconds(ULONGLONG ms)
{
    return std::to_string(ms) + " ms";
}

std::wstring LastComponent(const std::wstring& path)
{
    // Both separators count, so C:\a/b.txt gives b.txt. A path that ends in a separator gives an
    // empty name, and one without any is returned whole.
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A dot that neither begins nor ends the name.
bool HasExtension(const std::wstring& name)
{
    // ".profile" (dot at 0) and "name." (nothing after the dot) have no extension by this rule;
    // "a.b" has one, since its dot is at 1 and 2 is less than 3.
    size_t dot = name.find_last_of(L'.');
    return dot != std::wstring::npos && dot > 0 && dot + 1 < name.size();
}

// Compares without case and without regard to locale, as file names are compared. A failed
// comparison counts as different, because only CSTR_EQUAL is taken as a match.
bool SameText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

const char* OverwriteWord(FDE_OVERWRITE_RESPONSE response)
{
    // Every response other than accept and refuse reads as "ask", the default one included.
    return response == FDEOR_ACCEPT ? "accept" : response == FDEOR_REFUSE ? "refuse" : "ask";
}

// The library's dialog as a host sets it up: the mode's default options, a title, two types, the
// start folder and a few controls.
orv::ComPtr<orv::FileDialog> MakeDialog(const Settings& settings, HostSink* sink)
{
    orv::ComPtr<orv::FileDialog> dialog;
    dialog.Attach(new orv::FileDialog(settings.save));
    dialog->SetTitle(L"orv conformance");
    if (settings.save)
        dialog->SetDefaultExtension(L"txt");
    // A folder that cannot be turned into an item is skipped without a report; the dialog then has
    // no folder from here.
    if (orv::ComPtr<IShellItem> folder = orv::PathToItem(settings.folder))
        dialog->SetFolder(folder.Get());
    const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"All", L"*.*"}};
    dialog->SetFileTypes(2, types);
    // Type indexes start at 1, so this selects "Text". Extension() subtracts 1 for the same reason
    // when it looks the type up.
    dialog->SetFileTypeIndex(1);
    dialog->AddCheckButton(kCheckId, L"Conformance check", FALSE);
    dialog->StartVisualGroup(kGroupId, L"Conformance group");
    dialog->AddCheckButton(kMemberId, L"Conformance member", FALSE);
    // The group is closed before the combo box is added, so only the member check button belongs
    // to it.
    dialog->EndVisualGroup();
    dialog->AddComboBox(kComboId);
    dialog->AddControlItem(kComboId, kFirstItem, L"First");
    dialog->AddControlItem(kComboId, kSecondItem, L"Second");
    dialog->SetSelectedControlItem(kComboId, kFirstItem);
    // Runs after the defaults above, so that what the run's options set is applied over them.
    ApplyHostOptions(*dialog.Get(), settings.dialog, settings.folder);
    DWORD cookie = 0;
    // The cookie is not kept and the sink is never unadvised, so a sink given here must outlive
    // the dialog. LibraryWrites passes null and gets a dialog without notifications.
    if (sink)
        dialog->Advise(sink, &cookie);
    return dialog;
}

// Plays the host for one session with a file manager, using the library's own dialog and message
// handling. Bytes gather in raw_, Next() cuts them into lines, and Handle() judges each line
// before and after the library handles it. The library's refusals and the host's notifications
// come back through HearRefusal() and SinkProbe() during that handling. An object serves one
// Run(), since the state of the session is never reset. It all happens on the calling thread, so a
// wait in one place delays everything else.
class Conversation
{
  public:
    // The initializers depend on the order in which the members are declared: MakeDialog advises
    // sink_, so sink_ must be constructed before dialog_. Channel, settings and report are held by
    // reference and must outlive the object.
    Conversation(orv::PipeChannel& channel, HANDLE process, const Settings& settings, Report& report)
        : channel_(channel), process_(process), processId_(GetProcessId(process)), settings_(settings),
          report_(report), owner_(settings.dialog.owner),
          sink_(settings.host, settings.folder, [this](const char* when) { SinkProbe(when); }),
          dialog_(MakeDialog(settings, &sink_)), live_(channel)
    {
        // The listener is a plain function with a context pointer, so `this` must stay where it
        // is; the deleted copy operations keep it there.
        live_.SetRefusalListener(&Conversation::HearRefusal, this);
    }
    ~Conversation()
    {
        // live_ is declared after dialog_ and would be destroyed first, while the dialog's run
        // slot still refers to it. So the slot is detached, the controls' run ended and the dialog
        // released here, while live_, sink_ and owner_ still exist.
        orv::DialogParts parts = dialog_->Parts();
        parts.runSlot.Detach();
        parts.controls.EndRun();
        dialog_.Reset();
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Returns true only if "ready" came and the pipe was still open when "close" was due. It is no
    // verdict on the session: failed checks go to the report and can accompany true.
    bool Run()
    {
        SendRequest();
        // Taken after SendRequest() has written "go", so the pause before "go" does not count
        // against the file manager's time to get ready.
        ULONGLONG go = GetTickCount64();
        const ULONGLONG readyLimit =
            settings_.resident ? orv::PickerRun::kResidentReadyLimitMs : orv::PickerRun::kReadyLimitMs;
        const std::string missed = settings_.resident
                                       ? "; the host starts the file manager"
                                       : "; the library ends the program and shows the system's dialog";
        // Next() handles one message per call, so "ready" need not be the first. An answer handled
        // before "ready" sets done_ and ends the wait too.
        while (!live_.pickerReady() && !done_ && Next(go + readyLimit))
        {
        }
        if (!live_.pickerReady())
        {
            // This first wording fits a program that went away. The two cases below replace it: an
            // answer that came before "ready", and a deadline that passed with the pipe still
            // whole.
            std::string why = "none before " + ended_ +
                              (settings_.resident ? missed : "; the library shows the system's dialog");
            if (done_)
                why = "none before the answer; the file manager must send it first";
            else if (ended_.empty())
                why = "no \"ready\" within " + Milliseconds(readyLimit) + " of \"go\"" + missed;
            report_.Fail("ready", why);
            Framing();
            return false;
        }
        // The hold time, the probe texts and the age of a lost pipe are all measured from here.
        readyAt_ = GetTickCount64();
        report_.Pass("ready", "after " + Milliseconds(readyAt_ - go));
        if (!pickerProtocol_.empty())
            report_.Info("protocol",
                         "the file manager speaks version " + Shown(pickerProtocol_) + " (from \"ready\")");
        // A hook in the settings replaces the standard check altogether. With a null result
        // window_ stays null, and probing, WM_CLOSE and the wait for the window to go are all
        // skipped.
        window_ = settings_.judgeWindow ? settings_.judgeWindow(readyWindow_) : CheckWindow(readyWindow_);
        Probe("right after \"ready\"");
        // The notifications of "ready" ran before the window was known.
        TakeSinkProbes();
        if (settings_.host.closeWindow)
            CloseWindow();
        // Counted from "ready", so the time CloseWindow() spent waiting for "cancel" is part of
        // it.
        ULONGLONG holdUntil = readyAt_ + settings_.holdMs;
        while (!done_ && Next(holdUntil))
        {
        }
        if (!done_ && ended_.empty())
            report_.Info("answer",
                         "none within " + Milliseconds(settings_.holdMs) +
                             " of \"ready\" (a person answers at the file manager); closing it as a host "
                             "would");
        // ended_ is set only by a read, and after an answer the loop reads no more. Without this
        // look a program that exits straight after its answer would pass as having kept the pipe
        // open until "close".
        if (ended_.empty() && !Alive())
            ended_ = Gone();
        bool open = ended_.empty();
        if (!open)
            report_.Fail("pipe",
                         ended_ + ", " + Milliseconds(GetTickCount64() - readyAt_) +
                             " after \"ready\" and before \"close\"; a host still waiting for an answer "
                             "gets a cancel");
        else
        {
            report_.Pass("pipe", "open from \"ready\" until \"close\"");
            Close();
        }
        // These summaries come after Close() because they cover the whole session. Lines that
        // arrive after "close" are taken by Close() itself and do not enter the framing count.
        Pumping();
        Exercised();
        Framing();
        return open;
    }

  private:
    // The library's own request, control batch and "go", in its three writes.
    void SendRequest()
    {
        // The start folder is resolved while `name` still holds the file name, since `name` is
        // moved into the settings afterwards. Both StartRun calls come before RequestBatch, which
        // is built from the settings and results of the started run.
        orv::DialogParts parts = dialog_->Parts();
        std::wstring name = parts.settings.fileName();
        std::wstring startFolder = orv::ResolveStartFolder(parts.settings, name);
        parts.results.StartRun(std::move(startFolder));
        parts.settings.StartRun(std::move(name));
        parts.runSlot.Attach(live_);
        std::string request =
            RewriteRequest(orv::RequestBatch(parts.settings, parts.results, owner_.get()), settings_.dialog);
        // Reads the version out of the finished text, so a version that RewriteRequest changed is
        // the one reported.
        ReportVersion(request);
        (void)channel_.Write(request);
        SyncControls(true);
        // Only gathers bytes in raw_; nothing reaches the library until Run() calls Next(). That
        // is what lets EarlyReady() pick a line out first.
        ReadFor(kBeforeGoMs);
        EarlyReady();
        (void)channel_.Write("go\n");
    }

    // A "ready" before "go" is the fault, not the one after it: it is taken off before the library
    // sees it, so that a later "ready" is judged on its own.
    void EarlyReady()
    {
        SiftWholeLines([&](const std::string& line, const orv::PickerMessage& message) {
            // Other early messages stay in raw_ in their order and are handled as usual after
            // "go".
            if (message[0] != "ready")
                return true;
            report_.Fail("ready", Shown(line) + " came before \"go\": the request and its control batch are "
                                                "whole only at \"go\" (3.1), so this picker shows a dialog "
                                                "still being set up");
            return false;
        });
    }

    // Each whole line received and not yet read by the library: `keep` says whether it stays for the
    // library; a line it does not keep is taken off here, counted, and its wire problems kept.
    template <class Keep> void SiftWholeLines(Keep keep)
    {
        // Suppose raw_ holds the lines "ready" and "sel" and then an unfinished "fo", and `keep`
        // turns down "ready". The result is the "sel" line followed by "fo", so the unfinished
        // tail still joins up with the next read.
        std::string kept;
        size_t start = 0;
        for (size_t end = raw_.find('\n'); end != std::string::npos; end = raw_.find('\n', start))
        {
            std::string line = raw_.substr(start, end - start);
            start = end + 1;
            orv::PickerMessage message;
            std::vector<std::string> problems = CheckLine(line, message);
            if (keep(line, message))
            {
                // The problems found in a kept line are dropped here on purpose: Handle() checks
                // and counts the line again later, and each problem would otherwise be reported
                // twice.
                kept += line + "\n";
                continue;
            }
            ++messages_;
            for (const std::string& problem : problems)
                problems_.push_back(problem + ": " + Shown(line));
        }
        raw_ = kept + raw_.substr(start);
    }

    void ReportVersion(const std::string& request)
    {
        // Splits and decodes the request with the library's own functions, so the version is read
        // as a receiver using them would read it. The first "protocol" line decides.
        orv::ReceiveBuffer buffer;
        buffer.Append(request);
        for (const std::string& line : orv::SplitMessages(buffer))
        {
            orv::PickerMessage message = orv::DecodeMessage(line);
            if (message[0] == "protocol")
            {
                report_.Info("protocol",
                             "the request said version " + Shown(message.size() > 1 ? message[1] : ""));
                return;
            }
        }
        report_.Info("protocol", "the request named no protocol version");
    }

    // Sends the control set as the library does and keeps what it held, for events that a later
    // batch made unreachable before the file manager could read it.
    void SyncControls(bool first = false)
    {
        orv::DialogParts parts = dialog_->Parts();
        // The first batch goes out even when nothing is marked as changed, because the request's
        // own control set has to be batches_[0].
        if (!first && !parts.controls.controlsDirty())
            return;
        parts.controls.SyncControls();
        // A copy per batch, in the order sent. Reports number the batches from 1, so the request's
        // batch is 1 and the first later change is 2.
        batches_.push_back(parts.controls.controls());
        if (!first)
            report_.Info("controls", "the host changed its controls; batch " +
                                         std::to_string(batches_.size()) + " went out");
    }

    // Appends what arrives before `until` to raw_, in one read; ended_ says when the pipe broke.
    void Read(ULONGLONG until)
    {
        channel_.StartRead();
        ULONGLONG now = GetTickCount64();
        // The check that `now` is before `until` also keeps the unsigned subtraction from wrapping
        // round to a huge wait. When the time is already up, nothing is collected.
        if (!channel_.broken() && now < until &&
            WaitForSingleObject(channel_.readEvent(), DWORD(until - now)) == WAIT_OBJECT_0)
        {
            channel_.FinishRead();
            // The bytes are moved into raw_ and the channel's buffer is emptied, so until "close"
            // raw_ is the one place where unhandled input waits, partial lines included.
            raw_ += channel_.receiveBuffer().Pending();
            channel_.receiveBuffer().Clear();
        }
        // The first cause is kept; later reads on the broken pipe do not replace it.
        if (channel_.broken() && ended_.empty())
            ended_ = Gone();
    }

    void ReadFor(DWORD ms)
    {
        // One read returns as soon as something arrives, so this repeats until the full time has
        // passed. It stops early only when the pipe breaks.
        ULONGLONG until = GetTickCount64() + ms;
        while (ended_.empty() && GetTickCount64() < until)
            Read(until);
    }

    // Takes the next message and hands it to the library; false at `deadline` or when the program
    // has gone (ended_ says how).
    bool Next(ULONGLONG deadline)
    {
        for (;;)
        {
            // Lines already received come before any look at the pipe or the clock, so messages
            // written just before the program went are still handled.
            size_t end = raw_.find('\n');
            if (end != std::string::npos)
            {
                std::string line = raw_.substr(0, end);
                raw_.erase(0, end + 1);
                Handle(line);
                return true;
            }
            if (!ended_.empty())
                return false;
            // The wait is cut short for the next probe. With the last probe at 1000, a deadline of
            // 5000 and an interval of 200, the read ends at 1200, the window is probed and the
            // loop goes on.
            ULONGLONG until = deadline;
            if (window_ && !probeFailed_)
                until = std::min(until, lastProbe_ + kProbeEveryMs);
            Read(until);
            // Goes round once more instead of returning, because whole lines may have arrived
            // before the break.
            if (!ended_.empty())
                continue;
            if (GetTickCount64() >= deadline)
                return false;
            if (window_ && !probeFailed_ && GetTickCount64() >= lastProbe_ + kProbeEveryMs)
                Probe(("at " + Milliseconds(GetTickCount64() - readyAt_) + " after \"ready\"").c_str());
        }
    }

    void Handle(std::string line)
    {
        ++messages_;
        orv::PickerMessage message;
        // The line is checked with its CR still on it, and the CR is removed only afterwards. The
        // library then gets the line it can read, whatever the check said about the ending.
        for (const std::string& problem : CheckLine(line, message))
            problems_.push_back(problem + ": " + Shown(line));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string& verb = message[0];
        // Remembers the fields of the first "ready" only. This must run before the library handles
        // the message, since pickerReady() is what marks a "ready" as already seen.
        if (verb == "ready" && !live_.pickerReady())
        {
            readyWindow_ = message.size() > 1 ? message[1] : "";
            pickerProtocol_ = message.size() > 2 ? message[2] : "";
        }
        // Emptied for each message, so that whatever is in the list after the library's handling
        // belongs to this line.
        refusals_.clear();
        orv::DialogParts parts = dialog_->Parts();
        orv::MessageView view(line);
        HRESULT result = S_OK;
        bool done = false;
        // Compared afterwards to tell whether this very message reached the host's OnFileOk.
        const int fileOks = sink_.counts().fileOks;
        // Both judge against the state before this message, so they must come before
        // HandlePickerMessage. Afterwards a user's real change to the live type would look like a
        // repetition of it.
        Duties(message, parts.settings);
        ReportedBack(message, parts);
        // The "ok" is held back from the library while input gathers in raw_. Whatever came in
        // that time is judged by WhilePending() below, once it is known whether the run ended.
        if (verb == "ok")
            ReadFor(kOkPendingMs);
        if (orv::MessageOutcome outcome = orv::HandlePickerMessage(parts, view); outcome.endsRun)
        {
            done = true;
            result = outcome.result;
        }
        if (verb == "ok")
            WhilePending(done);
        TakeSinkProbes();
        for (const std::string& refusal : refusals_)
            Judge(verb, view, refusal, line);
        if (verb == "overwrite" && refusals_.empty())
            report_.Info("overwrite", "asked about " + Shown(message.size() > 1 ? message[1] : "") +
                                          ", the host answered " + OverwriteWord(settings_.host.overwrite));
        // The host turned the answer down if the library had no objection, OnFileOk was called for
        // this message and the run still goes on. That is no fault of the file manager.
        if (verb == "ok" && refusals_.empty() && !done && sink_.counts().fileOks > fileOks)
            report_.Info("answer", "ok refused by the host's OnFileOk (--refuse-ok), as a host may; "
                                   "waiting for the next answer");
        // Sends what the host's notifications changed during the handling. It follows the judging,
        // so batches_ still ended with the set that was current when the message came.
        SyncControls();
        if (done)
        {
            done_ = true;
            answer_ = verb;
            // A refused answer that still ended the run has its failure from Judge() already and
            // must not get a pass as well.
            if (!refusals_.empty())
                return;
            if (result == S_OK)
            {
                // Field 0 is the verb and field 1 the type, so the chosen paths begin at field 2.
                std::string paths;
                for (size_t i = 2; i < message.size(); ++i)
                    paths += " " + Shown(message[i]);
                report_.Pass("answer",
                             "ok with type " + Shown(message.size() > 1 ? message[1] : "") + " and" + paths);
            }
            else
                report_.Pass("answer", "cancel");
        }
    }

    // A host's owner window going makes the host's own code post WM_CLOSE to the picker's window: the
    // user's cancel (6.1, 6.7), which the host waits for.
    void CloseWindow()
    {
        if (!window_ || done_)
            return;
        // Posted, not sent, so the call does not wait for the window procedure. The loop below
        // stays free to read the "cancel" that should follow and handles all other messages on the
        // way.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        ULONGLONG posted = GetTickCount64();
        while (!done_ && Next(posted + kCancelAfterCloseMs))
        {
        }
        const std::string after = " of WM_CLOSE to the window named in \"ready\"";
        if (done_ && answer_ == "cancel")
            report_.Pass("window close",
                         "\"cancel\" " + Milliseconds(GetTickCount64() - posted) + " after WM_CLOSE");
        else if (done_)
            report_.Fail("window close", "\"" + answer_ + "\" within " + Milliseconds(kCancelAfterCloseMs) +
                                             after +
                                             ", not \"cancel\": WM_CLOSE there is the user's cancel (6.7)");
        else
            report_.Fail("window close",
                         "no \"cancel\" within " + Milliseconds(kCancelAfterCloseMs) + after +
                             ": WM_CLOSE there is the user's cancel (6.7); a host whose owner "
                             "window went posts it and waits for the picker to go");
    }

    // What the file manager owes the host that no refusal of the library expresses, judged with the
    // settings as the library held them when the message came.
    void Duties(const orv::PickerMessage& message, const orv::DialogSettings& settings)
    {
        const std::string& verb = message[0];
        // The multiselect flag does not count on a save dialog, which may name one path at most.
        const bool multi = (settings.options() & FOS_ALLOWMULTISELECT) && !settings.isSave();
        // The verb is a field too: one path makes two fields, so more than two means several
        // paths.
        if (verb == "sel" && !multi && message.size() > 2)
            report_.Fail("sel", std::to_string(message.size() - 1) +
                                    " paths on a dialog without FOS_ALLOWMULTISELECT: \"sel\" carries at "
                                    "most one there (6.3), or the host's GetSelection hands over several");
        if (verb != "ok" || message.size() < 2)
            return;
        // A dialog without file types expects 0. For example, after a "type" of 2 an "ok" that
        // names 1 fails here.
        const UINT selected = settings.fileTypes().empty() ? 0 : settings.fileTypeIndex();
        if (!IsDecimal(message[1]) || orv::ReadNumber32(message[1]) != selected)
            report_.Fail("type", "\"ok\" names type " + Shown(message[1]) + " while type " +
                                     std::to_string(selected) +
                                     " is selected (the file manager's last \"type\" or the host's, "
                                     "whichever came last): \"ok\" carries the selected type (6.4), which "
                                     "the host reads back as the user's");
        // Exactly three fields means verb, type and a single path. Folder pickers are left out
        // because a folder's name gets no extension.
        if (settings.isSave() && !(settings.options() & FOS_PICKFOLDERS) && message.size() == 3)
            Extension(orv::ToUtf16(message[2]), settings);
    }

    // The host's own live change told back as the user's: with --live, a "folder", "type" or
    // "filename" that changes nothing and repeats what the host set.
    void ReportedBack(const orv::PickerMessage& message, const orv::DialogParts& parts)
    {
        const std::string& verb = message[0];
        if (!sink_.counts().liveSent || message.size() < 2)
            return;
        const std::wstring text = orv::ToUtf16(message[1]);
        // Two things must hold: the message repeats the host's live value, and the library already
        // has that value. If the user goes from the live type to type 1 and back, the library
        // holds 1 when the second message comes, so it is not taken for an echo.
        bool back = false;
        if (verb == "folder")
            back = SameText(text, settings_.folder) && SameText(text, parts.results.pickerFolder());
        else if (verb == "type")
            back = IsDecimal(message[1]) && orv::ReadNumber32(message[1]) == kLiveType &&
                   parts.settings.fileTypeIndex() == kLiveType;
        else if (verb == "filename")
            back = text == kLiveFileName && parts.settings.fileName() == kLiveFileName;
        if (back)
            report_.Fail("reported back",
                         Shown(message[0] + "\t" + message[1]) + " repeats the host's own live `" + verb +
                             "`, which changed nothing the user did: it is not reported back "
                             "(3.3), or a host that sets it from its notification loops");
    }

    // A save's name gets the extension of 6.4 unless it has one or was typed with a trailing dot.
    void Extension(const std::wstring& path, const orv::DialogSettings& settings)
    {
        const UINT index = settings.fileTypeIndex();
        const std::vector<orv::FileType>& types = settings.fileTypes();
        // An index of 0 or past the end gives an empty spec, and ExtensionToAdd then falls back to
        // the default extension.
        const std::wstring spec = index >= 1 && index <= types.size() ? types[index - 1].spec : L"";
        const std::wstring wanted = ExtensionToAdd(settings.defaultExtension(), spec);
        // The typed name may contain a path, so only its last part is compared with the last part
        // of the answer.
        const std::wstring typed = LastComponent(settings.fileName());
        const std::wstring name = LastComponent(path);
        // A trailing space excuses the name just as a trailing dot does. Nothing is judged either
        // when no extension is due.
        if (wanted.empty() || (!typed.empty() && (typed.back() == L'.' || typed.back() == L' ')))
            return;
        const std::string rule = " on a save with the default extension \"" +
                                 orv::ToUtf8(settings.defaultExtension()) + "\" and type " +
                                 std::to_string(index) + " selected: the name gets ." + orv::ToUtf8(wanted) +
                                 " (6.4), or the host saves a file its user cannot open by type";
        // The second case catches a wrong extension on a name typed without one: "report" with
        // "txt" wanted that comes back as "report.doc" fails, and "report.txt" passes. A name
        // typed with its own extension is left alone, and so is a wanted extension with a dot
        // inside, such as "tar.gz".
        if (!HasExtension(name))
            report_.Fail("extension", "\"" + orv::ToUtf8(name) + "\" has no extension" + rule);
        else if (!typed.empty() && !HasExtension(typed) && wanted.find(L'.') == std::wstring::npos &&
                 name.size() > typed.size() + 1 && SameText(name.substr(0, typed.size()), typed) &&
                 name[typed.size()] == L'.' && !SameText(name.substr(typed.size() + 1), wanted))
            report_.Fail("extension",
                         "\"" + orv::ToUtf8(typed) + "\" became \"" + orv::ToUtf8(name) + "\"" + rule);
    }

    // Sent after "ok" and before its outcome could be read: only `cancel` may come then (6.7). After
    // an "ok" that ended the run the library reads nothing more, so those are taken off here.
    void WhilePending(bool done)
    {
        SiftWholeLines([&](const std::string& line, const orv::PickerMessage& message) {
            if (message[0] != "cancel")
                report_.Fail("after ok", Shown(line) +
                                             " sent while its \"ok\" waited for the host: until \"close\" or "
                                             "the reply only `cancel` may come (6.5, 6.7)");
            // While the run goes on the lines stay for the library. Once it is over they must
            // leave raw_, or Framing() would report these whole lines as bytes that were never
            // ended.
            return !done;
        });
    }

    // A refusal of the library is a fault, unless it is a control event that was fine under a batch
    // that a later one replaced: the file manager may not have read the later one yet.
    void Judge(const std::string& verb, const orv::MessageView& view, const std::string& refusal,
               const std::string& line)
    {
        if (orv::IsControlEvent(verb))
        {
            // The last batch is left out because it is the current one, under which the library
            // has just refused the event. With three batches the first two are tried; with one
            // batch none is, and the refusal is a failure.
            for (size_t i = 0; i + 1 < batches_.size(); ++i)
            {
                if (orv::ControlEventRefusal(batches_[i], verb, view).empty())
                {
                    report_.Info(
                        "stale event",
                        refusal + ", but batch " + std::to_string(i + 1) +
                            " allowed it and a later one may not have been read yet: " + Shown(line));
                    return;
                }
            }
        }
        report_.Fail(verb == "ok" ? "answer" : "refused",
                     "the library refuses it (" + refusal + "): " + Shown(line));
    }

    static void HearRefusal(void* context, const char* reason)
    {
        // The reason is copied into a string, so the library's pointer need not stay valid after
        // this call.
        static_cast<Conversation*>(context)->refusals_.push_back(reason);
    }

    // Without waiting: the process runs and its end of the pipe is open.
    bool Alive()
    {
        DWORD available = 0;
        // Both tests are needed: a running program may have closed its end of the pipe, and a
        // process that has ended cannot answer any more.
        return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT &&
               PeekNamedPipe(channel_.pipe(), nullptr, 0, nullptr, &available, nullptr);
    }

    std::string Gone()
    {
        DWORD code = 0;
        // The pipe can break a moment before the process handle is signalled when a program exits.
        // Waiting up to a second lets the report name the exit code instead of a closed pipe.
        if (WaitForSingleObject(process_, 1000) == WAIT_OBJECT_0 && GetExitCodeProcess(process_, &code))
            return "it exited with code " + std::to_string(code);
        return "it closed the pipe";
    }

    HWND CheckWindow(const std::string& field)
    {
        // The converted value is not used before the text has proved to be decimal, nonzero and
        // the handle of an existing window.
        HWND window = reinterpret_cast<HWND>(uintptr_t(std::strtoull(field.c_str(), nullptr, 10)));
        DWORD owner = 0;
        if (!IsDecimal(field) || !window || !IsWindow(window))
        {
            report_.Fail("window", "\"" + Shown(field) +
                                       "\" is not a window handle in decimal; hosts use it to "
                                       "message the picker and to own their message boxes");
            return nullptr;
        }
        GetWindowThreadProcessId(window, &owner);
        // Messages are sent and posted to this window later, so a window of another process is
        // turned down and never becomes window_.
        if (owner != processId_)
        {
            report_.Fail("window", field + " belongs to process " + std::to_string(owner) +
                                       ", not to the started process " + std::to_string(processId_));
            return nullptr;
        }
        // Being a child window or hidden is no failure; it is only mentioned in the text.
        bool topLevel = GetAncestor(window, GA_ROOT) == window;
        report_.Pass("window", field + " is a " + std::string(topLevel ? "top-level" : "child") +
                                   " window of process " + std::to_string(processId_) +
                                   (IsWindowVisible(window) ? ", visible" : ", hidden"));
        return window;
    }

    // One sent message; the first one unanswered is the session's fault, and probing stops there.
    void Probe(const std::string& when)
    {
        lastProbe_ = GetTickCount64();
        if (!window_ || probeFailed_)
            return;
        DWORD_PTR ignored = 0;
        // Clears any older error, so that a failure that sets none is reported as error 0 and not
        // with a stale code.
        SetLastError(0);
        // WM_NULL asks nothing of the window, so an answer shows only that its thread is handling
        // messages. SMTO_BLOCK keeps this thread from processing other requests until the call
        // returns.
        BOOL answered = SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_BLOCK, kProbeMs, &ignored);
        DWORD error = GetLastError();
        ULONGLONG took = GetTickCount64() - lastProbe_;
        // Set again after the answer, so the interval runs from the end of a probe. Otherwise a
        // window that took 400 ms would be probed again at once, with no time for reading.
        lastProbe_ = GetTickCount64();
        if (answered)
        {
            ++probes_;
            longestProbe_ = std::max(longestProbe_, took);
            return;
        }
        // Never cleared: it stops all later probes, limits the session to one such failure and
        // keeps Pumping() from reporting a pass.
        probeFailed_ = true;
        if (!IsWindow(window_))
            report_.Fail("pumping", "the window was gone " + when);
        else
            report_.Fail("pumping", "the window did not answer a sent message " + when + " within " +
                                        Milliseconds(kProbeMs) + " (" + WindowsError(error) +
                                        "); a host messaging it from a sink hangs");
    }

    // Probes asked for by the host's notifications, which run inside the library's handling.
    void SinkProbe(const char* when)
    {
        // Before "ready" has been judged there is no window to ask, so only the text is kept, and
        // TakeSinkProbes() makes up for the probe later.
        if (!window_)
        {
            sinkProbes_.push_back(when);
            return;
        }
        // probes_ grows only when the window answered, so the comparison below tells an answered
        // probe from one that failed or was skipped.
        size_t before = probes_;
        Probe(when);
        // The name of the check hangs on the wording the sink passes in: without "overwrite" in
        // that text the result is filed under OnFileOk.
        const std::string check = std::string(when).find("overwrite") != std::string::npos
                                      ? "pumping while asking"
                                      : "pumping during OnFileOk";
        if (probes_ > before)
            report_.Pass(check, "the window answered a sent message " + std::string(when));
    }
    void TakeSinkProbes()
    {
        if (!window_)
            return;
        // The list is emptied before the probes run, so each waiting probe is made once.
        std::vector<std::string> waiting;
        waiting.swap(sinkProbes_);
        for (const std::string& when : waiting)
            Probe(when);
    }

    void Pumping()
    {
        if (window_ && !probeFailed_)
            report_.Pass("pumping", "the window answered all " + std::to_string(probes_) +
                                        " sent messages, every " + Milliseconds(kProbeEveryMs) +
                                        " from \"ready\" to \"close\" and from the host's notifications; the "
                                        "longest took " +
                                        Milliseconds(longestProbe_));
    }

    // Which of the host's behaviours the run asked for, and which came to pass.
    void Exercised()
    {
        const HostOptions& asked = settings_.host;
        const HostCounts& did = sink_.counts();
        // The first list tells what was asked for and what came of it, the second which options
        // this run left untested. A pass without that second list could be read as covering more
        // than it did.
        std::vector<std::string> parts;
        std::vector<std::string> notAsked;
        if (asked.refuseOk)
            parts.push_back("OnFileOk refused " + std::to_string(did.fileOksRefused) + " of " +
                            std::to_string(did.fileOks) + " \"ok\" (--refuse-ok)");
        else
            notAsked.push_back("--refuse-ok");
        // Answers given by default are reported as well. In that case the option also appears
        // among those not exercised, since only the default was tried.
        if (did.overwrites > 0 || asked.overwriteGiven)
            parts.push_back("overwrite answered " + std::string(OverwriteWord(asked.overwrite)) + " " +
                            std::to_string(did.overwrites) + (did.overwrites == 1 ? " time" : " times") +
                            (asked.overwriteGiven ? " (--overwrite)" : " (the default)"));
        if (!asked.overwriteGiven)
            notAsked.push_back("--overwrite refuse or ask");
        if (asked.live)
            parts.push_back(did.liveSent ? "live updates of title, labels, folder, name, type and default "
                                           "extension after \"ready\" (--live)"
                                         : "no live updates: no \"ready\" reached the host (--live)");
        else
            notAsked.push_back("--live");
        if (asked.closeWindow)
            parts.push_back("WM_CLOSE posted to the picker's window after \"ready\" (--close-window)");
        else
            notAsked.push_back("--close-window");
        // The request's own batch is not a change, hence the minus one: three batches in all are
        // two later ones.
        if (asked.controls)
            parts.push_back(did.controlsChanged
                                ? "controls changed after \"ready\", " + std::to_string(batches_.size() - 1) +
                                      " later batch(es) (--controls)"
                                : "no control change: no \"ready\" reached the host (--controls)");
        else
            notAsked.push_back("--controls");
        std::string text;
        for (const std::string& part : parts)
            text += (text.empty() ? "" : "; ") + part;
        if (!notAsked.empty())
        {
            std::string list;
            for (const std::string& option : notAsked)
                list += (list.empty() ? "" : ", ") + option;
            text += (text.empty() ? "" : "; ") + std::string("not exercised: ") + list;
        }
        report_.Info("host", text);
    }

    // "close", then what the program does in the next seconds: its writes, its end of the pipe and
    // its window. The library closes its own end at once and looks no further; here the end stays
    // open so that a message written after "close", or an end never closed, can be seen. The guide
    // asks for neither but leaves it to the file manager, hence a warning.
    void Close()
    {
        (void)channel_.Write("close\n");
        // Taken before the owner window is judged, so the time that takes counts against the same
        // deadline.
        ULONGLONG start = GetTickCount64();
        owner_.JudgeHandBack(window_, report_);
        ULONGLONG deadline = start + kAfterCloseMs;
        std::vector<std::string> after;
        // Without a window there is nothing to wait for on that side, and the loop ends as soon as
        // the pipe does.
        bool windowGone = !window_;
        // Goes on until both the pipe is closed and the window is gone, or the time is up. Either
        // may happen first.
        while (!channel_.broken() || !windowGone)
        {
            ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                break;
            // Once gone stays gone: Windows can give the same handle value to a new window, which
            // must not count as this one.
            windowGone = windowGone || !IsWindow(window_);
            // With the pipe broken there is no read to wait on, so the window is watched by
            // sleeping between looks.
            if (channel_.broken())
            {
                Sleep(kAfterClosePollMs);
                continue;
            }
            channel_.StartRead();
            // Asked again because starting the read may itself reveal that the other end has
            // closed.
            if (!channel_.broken() &&
                WaitForSingleObject(channel_.readEvent(),
                                    DWORD(std::min<ULONGLONG>(kAfterClosePollMs, deadline - now))) ==
                    WAIT_OBJECT_0)
            {
                channel_.FinishRead();
                for (std::string& line : channel_.TakeLines())
                    after.push_back(std::move(line));
            }
        }
        // Must be read before CloseChannel(), since it describes the file manager's end and not
        // the closing done here.
        bool pipeOpen = !channel_.broken();
        channel_.CloseChannel();
        const std::string later = Milliseconds(kAfterCloseMs) + " after \"close\"";
        if (!after.empty())
            report_.Warn("after close", std::to_string(after.size()) +
                                            " message(s) written after \"close\", the "
                                            "first " +
                                            Shown(after.front()) +
                                            "; at \"close\" the file manager sends nothing more");
        if (pipeOpen)
            report_.Warn("after close", "its end of the pipe was still open " + later +
                                            "; at \"close\" the file manager closes the pipe");
        if (!windowGone)
            report_.Warn("after close", "the window " + readyWindow_ + " was still open " + later +
                                            "; at \"close\" the file manager closes the picker");
        // A resident process is meant to outlive the session, so its exit is neither awaited nor
        // reported.
        if (settings_.resident)
            return;
        DWORD code = 0;
        ULONGLONG now = GetTickCount64();
        // Only the rest of the time is spent here. If the loop used it all up the wait is 0, which
        // still notices a process that has already ended.
        if (WaitForSingleObject(process_, DWORD(deadline > now ? deadline - now : 0)) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(process_, &code))
            report_.Info("after close", "exited with code " + std::to_string(code) + " after " +
                                            Milliseconds(GetTickCount64() - start));
        else
            report_.Info("after close", "still running " + later + "; the library leaves it running");
    }

    void Framing()
    {
        // Whatever is left in raw_ at this point was never handled, and it joins the other
        // problems before they are counted.
        if (!raw_.empty())
            problems_.push_back(std::to_string(raw_.size()) +
                                " bytes after the last LF were never ended: " + Shown(raw_));
        if (problems_.empty())
        {
            report_.Pass("framing",
                         std::to_string(messages_) + " messages, each well framed and in the catalogue");
            return;
        }
        // With eight problems, five become failures and the line below reports "3 more problems".
        for (size_t i = 0; i < problems_.size() && i < kProblemsShown; ++i)
            report_.Fail("framing", problems_[i]);
        if (problems_.size() > kProblemsShown)
            report_.Info("framing", std::to_string(problems_.size() - kProblemsShown) + " more problems");
    }

    orv::PipeChannel& channel_;
    HANDLE process_;
    DWORD processId_;
    const Settings& settings_;
    Report& report_;
    OwnerWindow owner_;
    HostSink sink_;
    orv::ComPtr<orv::FileDialog> dialog_;
    orv::LiveRun live_;
    // Received bytes that the library has not been given yet; may end in the middle of a line.
    std::string raw_;
    // How the program went, as text for the reports. Empty while the pipe is whole, so it also
    // serves as the flag that the loops test.
    std::string ended_;
    // Lines counted by Handle() and those taken off by SiftWholeLines(); no line goes through both
    // counts.
    size_t messages_ = 0;
    std::vector<std::string> problems_;
    std::vector<std::string> refusals_;
    // The control set as each batch sent it, the request's first.
    std::vector<std::vector<orv::CustomControl>> batches_;
    // Kept as the text that was received, because CheckWindow() judges its form and the reports
    // quote it.
    std::string readyWindow_;
    // The verb of the answer that ended the run.
    std::string answer_;
    std::string pickerProtocol_;
    ULONGLONG readyAt_ = 0;
    // Set when the library says that the run is over, by "ok" or "cancel"; an "ok" that the host
    // turned down leaves it false.
    bool done_ = false;
    // Null until Run() has accepted the window named in "ready", and for the whole session if it
    // did not.
    HWND window_ = nullptr;
    ULONGLONG lastProbe_ = 0;
    bool probeFailed_ = false;
    size_t probes_ = 0;
    ULONGLONG longestProbe_ = 0;
    std::vector<std::string> sinkProbes_;
};

} // namespace

// Builds the texts of a session's opening writes without a program, a pipe, a sink or an owner
// window. It must follow the same order as SendRequest(), so a change to one belongs in the other
// too.
std::vector<std::string> LibraryWrites(const Settings& settings)
{
    orv::ComPtr<orv::FileDialog> dialog = MakeDialog(settings, nullptr);
    orv::DialogParts parts = dialog->Parts();
    std::wstring name = parts.settings.fileName();
    parts.results.StartRun(orv::ResolveStartFolder(parts.settings, name));
    parts.settings.StartRun(std::move(name));
    return {RewriteRequest(orv::RequestBatch(parts.settings, parts.results, nullptr), settings.dialog),
            parts.controls.ControlBatch(), "go\n"};
}

std::wstring ExtensionToAdd(const std::wstring& defaultExtension, const std::wstring& typeSpec)
{
    // Without a default extension nothing is ever added, not even when the selected type names
    // one.
    if (defaultExtension.empty())
        return {};
    // Only the first pattern counts: "*.jpg; *.jpeg" gives "*.jpg" and so "jpg".
    std::wstring first = typeSpec.substr(0, typeSpec.find(L';'));
    while (!first.empty() && first.front() == L' ')
        first.erase(0, 1);
    while (!first.empty() && first.back() == L' ')
        first.pop_back();
    // The pattern must be "*." followed by plain text. "*.tar.gz" gives "tar.gz", while "*.*" and
    // "*.htm?" have a wildcard after the dot and fall through to the default extension.
    if (first.size() > 2 && first.compare(0, 2, L"*.") == 0 &&
        first.find_first_of(L"*?", 2) == std::wstring::npos)
        return first.substr(2);
    return DefaultExtensionAsExtension(defaultExtension);
}

std::string WindowsError(DWORD error)
{
    std::string text = "error " + std::to_string(error);
    orv::UniqueLocalMem<char> message;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the
    // pointer, hence the cast; the wrapper frees it. IGNORE_INSERTS leaves placeholders such as %1
    // in the text, since no arguments are passed.
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(message.put()), 0, nullptr);
    // When the system has no text for the error, the number alone is returned.
    if (length > 0 && message)
    {
        std::string system(message.get(), length);
        // System messages end in a full stop and a line break, which would break up the sentence
        // the text is put into.
        while (!system.empty() && (system.back() == '\n' || system.back() == '\r' || system.back() == '.' ||
                                   system.back() == ' '))
            system.pop_back();
        // The replacement contains no "%1" itself, so the loop ends.
        for (size_t at = system.find("%1"); at != std::string::npos; at = system.find("%1"))
            system.replace(at, 2, "the program");
        if (!system.empty())
        {
            // Lower case because the text follows a colon. The cast is needed because tolower is
            // undefined for negative values, which a plain char can hold.
            system[0] = char(std::tolower(static_cast<unsigned char>(system[0])));
            text += ": " + system;
        }
    }
    return text;
}

bool Converse(orv::PipeChannel& channel, HANDLE process, const Settings& settings, Report& report)
{
    // The temporary lives until Run() has returned and is destroyed before the caller goes on, so
    // the library's run no longer refers to the channel by then.
    return Conversation(channel, process, settings, report).Run();
}

} // namespace conformance
