// The session's loop and the protocol side of every user action.
#include "picker.h"

#include "text/utf.h"
#include "wire/codec.h"
#include "wire/protocol_version.h"

#include <shobjidl.h>

namespace reference
{
namespace
{

// Hosts often adjust the dialog from the sinks that "ready" triggers; answering by arguments waits
// until the library has been quiet this long, as a person would take longer still. At a console the
// prompt and the read of the next line wait as long, so that the application's answers to the last
// line come before them; keys typed meanwhile wait in the console's input.
constexpr ULONGLONG kSettleMs = 150;

std::string Utf8(const std::wstring& text)
{
    return orv::ToUtf8(text);
}

std::wstring FileNameOf(const std::wstring& path)
{
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Inside the navigation root, or anywhere when there is none.
bool WithinRoot(const std::wstring& root, const std::wstring& folder)
{
    if (root.empty() || root == kThisPc)
        return true;
    if (folder.size() < root.size() || !SamePath(folder.substr(0, root.size()), root))
        return false;
    return folder.size() == root.size() || root.back() == L'\\' || folder[root.size()] == L'\\';
}

// What the user is told when the library refuses an "ok", by the reason it gives.
std::wstring RefusalText(const std::string& word)
{
    struct Reason
    {
        const char* word;
        const wchar_t* text;
    };
    static const Reason kReasons[] = {
        {"count", L"The application does not take that number of items."},
        {"form", L"The application cannot read that as a path."},
        {"toolong", L"That path is too long for the application."},
        {"thispc", L"The application needs a folder on a drive, not This PC."},
        {"folder", L"That is a folder; choose a file."},
        {"file", L"That is a file; choose a folder."},
        {"nofolder", L"The folder of that item does not exist."},
        {"missing", L"That item does not exist."},
        {"readonly", L"That file is read-only."},
        {"exists", L"That file exists and replacing it was not agreed."},
        {"item", L"The application cannot find exactly that item."},
        {"link", L"The target of that shortcut cannot be read."},
    };
    for (const Reason& reason : kReasons)
    {
        if (word == reason.word)
            return reason.text;
    }
    // "host", or a word of a newer library, or none from an older one.
    return L"The application did not accept that choice.";
}

} // namespace

Picker::Picker(Link& link, const Arguments& arguments, bool interactive, ConsoleInput* console)
    : link_(link), arguments_(arguments), interactive_(interactive), input_(console ? *console : ownInput_)
{
}

int Picker::Run()
{
    if (interactive_)
        input_.Start();
    // A resident's session that never gets its request would hold a thread and a window for as long
    // as its host holds the pipe.
    ULONGLONG requestBy = arguments_.resident ? GetTickCount64() + arguments_.requestLimitMs : kNoDeadline;
    while (exitCode_ < 0)
    {
        if (!held_.empty() && !input_.Reading())
        {
            Print(held_);
            held_.clear();
        }
        orv::PickerMessage message;
        if (link_.Take(message))
        {
            HandleMessage(message);
            continue;
        }
        if (!link_.Arm())
        {
            Say(L"The application went away.");
            Finish(kPipeBroken);
            continue;
        }
        std::wstring line;
        if (interactive_ && TakesInput() && input_.Take(line))
        {
            needPrompt_ = true;
            HandleLine(line);
            continue;
        }
        if (interactive_ && TakesInput() && input_.Ended())
        {
            Say(L"No more input: cancelling.");
            phase_ = Phase::Open;
            Cancel();
            continue;
        }
        if (interactive_ && TakesInput() && !input_.Reading() && settleAt_ == kNoDeadline)
            settleAt_ = GetTickCount64() + kSettleMs;
        std::vector<HANDLE> handles = {link_.readEvent()};
        if (TakesInput())
        {
            handles.push_back(window_.closeEvent());
            if (interactive_)
                handles.push_back(input_.event());
        }
        bool awaitingRequest = phase_ == Phase::Request;
        int woke = WaitPumping(handles, awaitingRequest ? requestBy : settleAt_);
        if (woke == 0)
            link_.Collect();
        else if (woke < 0 && awaitingRequest)
        {
            Say(L"No request within " + std::to_wstring(arguments_.requestLimitMs) +
                L" ms: the session ends.");
            Finish(kPipeBroken);
        }
        else if (woke == 1 && window_.TakeCloseRequest())
        {
            phase_ = Phase::Open;
            Cancel();
        }
        else if (woke < 0)
        {
            settleAt_ = kNoDeadline;
            if (interactive_)
                Prompt();
            else
                AnswerByArguments();
        }
    }
    if (!held_.empty())
        Print(held_);
    return exitCode_;
}

void Picker::HandleMessage(const orv::PickerMessage& message)
{
    Update update = applier_.Apply(state_, message);
    if (settleAt_ != kNoDeadline)
        settleAt_ = GetTickCount64() + kSettleMs;
    if (phase_ == Phase::Request)
    {
        if (update == Update::Go)
            Open();
        else if (update == Update::Close)
            Finish(kClosed);
        return;
    }
    switch (update)
    {
    case Update::Close:
        Finish(kClosed);
        return;
    case Update::Title:
        window_.SetTitle(state_.title);
        break;
    case Update::Folder:
        // A host that moves the picker elsewhere hears of it as of any navigation; naming the folder
        // already shown is no change, so a sink that sets it from OnFolderChange cannot loop.
        if (!SamePath(state_.folder, shownFolder_))
        {
            std::wstring folder = state_.folder;
            state_.folder = shownFolder_;
            OpenFolder(folder);
        }
        break;
    case Update::OverwriteReply:
        if (phase_ == Phase::AwaitOverwrite)
            AnswerOverwrite(applier_.overwriteAnswer());
        return;
    case Update::OkRefused:
        if (phase_ == Phase::AwaitVerdict)
            StayOpen(RefusalText(applier_.okRefusal()));
        return;
    default:
        break;
    }
    if (interactive_)
        Note(message, update);
}

void Picker::Open()
{
    if (state_.folder.empty())
        state_.folder = kThisPc;
    shownFolder_ = state_.folder;
    window_.SetTitle(state_.title.empty() ? (state_.save ? L"Save As" : L"Open") : state_.title);
    phase_ = Phase::Open;
    // With the protocol we speak, for the library's log.
    Send({"ready", std::to_string(reinterpret_cast<uintptr_t>(window_.handle())),
          orv::DecimalText(orv::kProtocolVersion)});
    // A start folder outside the navigation root cannot be shown: the root is, and reported.
    if (!WithinRoot(state_.navigationRoot, state_.folder))
        OpenFolder(state_.navigationRoot);
    // The person works the picker at the console, so that is what comes to the front. The listing
    // waits, as the arguments do, for the host's sinks: what they change and what the host prints
    // come before it.
    if (interactive_)
        SetForegroundWindow(GetConsoleWindow());
    settleAt_ = GetTickCount64() + kSettleMs;
}

void Picker::Prompt()
{
    if (!TakesInput())
        return;
    if (!shown_)
        Render();
    if (phase_ == Phase::Open && needPrompt_)
    {
        Print(L"> ");
        needPrompt_ = false;
    }
    input_.Request();
}

void Picker::AnswerByArguments()
{
    if (phase_ != Phase::Open)
        return;
    if (arguments_.choose.empty())
    {
        if (!arguments_.cancel)
            Say(L"Nobody at a console to choose: cancelling.");
        Cancel();
        return;
    }
    std::wstring box = arguments_.choose.front();
    if (arguments_.choose.size() > 1)
    {
        box.clear();
        for (const std::wstring& name : arguments_.choose)
            box += (box.empty() ? L"\"" : L" \"") + name + L"\"";
    }
    TypeName(box);
    Confirm(arguments_.choose);
}

void Picker::Finish(int code)
{
    // The owner was disabled while the picker ran and the library has enabled it again before
    // "close"; the picker, still in the foreground, is the one allowed to give it back.
    // A 32-bit host sends its handle as an unsigned 32-bit number; 64-bit code holds window handles
    // sign-extended, the upper half being no part of the handle.
    uint64_t value = state_.owner;
    HWND owner = value <= 0xFFFFFFFFu ? reinterpret_cast<HWND>(intptr_t(int32_t(uint32_t(value))))
                                      : reinterpret_cast<HWND>(uintptr_t(value));
    if (owner && IsWindow(owner))
    {
        DWORD ownerProcess = 0;
        GetWindowThreadProcessId(owner, &ownerProcess);
        AllowSetForegroundWindow(ownerProcess);
        SetForegroundWindow(owner);
    }
    window_.Destroy();
    link_.Close();
    exitCode_ = code;
    // After "close" the console is the host's again, and a line of ours would cut into its output.
    if (interactive_ && code != kClosed)
        Say(L"Picker ended.");
}

void Picker::OpenFolder(const std::wstring& folder)
{
    if (folder != kThisPc && !IsFolder(folder))
    {
        Say(L"There is no folder " + folder + L".");
        return;
    }
    if (!WithinRoot(state_.navigationRoot, folder))
    {
        Say(L"That folder is outside " + state_.navigationRoot + L".");
        return;
    }
    state_.folder = folder == kThisPc ? folder : FullPath(folder);
    shownFolder_ = state_.folder;
    Send({"folder", Utf8(state_.folder)});
    if (!state_.selection.empty())
        Select({});
    if (interactive_)
        Render();
}

void Picker::Select(const std::vector<std::wstring>& paths)
{
    if (paths.size() > 1 && !state_.Has(FOS_ALLOWMULTISELECT))
    {
        Say(L"Only one entry can be selected here.");
        return;
    }
    state_.selection = paths;
    orv::PickerMessage message = {"sel"};
    for (const std::wstring& path : paths)
        message.push_back(Utf8(path));
    Send(message);
    // Selecting one item puts its name in the name box, as in any file dialog.
    bool wanted = paths.size() == 1 && IsFolder(paths[0]) == state_.Has(FOS_PICKFOLDERS);
    if (wanted)
    {
        TypeName(FileNameOf(paths[0]));
    }
    else if (interactive_ && !paths.empty())
    {
        std::wstring names;
        for (const std::wstring& path : paths)
            names += (names.empty() ? L"" : L", ") + FileNameOf(path);
        Say(L"Selected: " + names);
    }
}

void Picker::TypeName(const std::wstring& text)
{
    state_.fileName = text;
    Send({"filename", Utf8(text)});
    // Whichever way the name box changed, a person sees what it now holds.
    if (interactive_)
        Say(L"File name: " + text);
}

void Picker::ChooseType(uint32_t index)
{
    if (index < 1 || index > state_.types.size())
    {
        Say(L"There is no type " + std::to_wstring(index) + L".");
        return;
    }
    // On a save the typed name follows the type: its old type's extension becomes the new one's.
    std::wstring oldExtension = state_.SelectedType() ? ConcreteExtension(state_.SelectedType()->spec) : L"";
    state_.typeIndex = index;
    std::wstring newExtension = ConcreteExtension(state_.types[index - 1].spec);
    Send({"type", std::to_string(index)});
    std::wstring& name = state_.fileName;
    if (state_.save && !oldExtension.empty() && !newExtension.empty() &&
        SamePath(ExtensionOf(name), oldExtension))
        TypeName(name.substr(0, name.size() - oldExtension.size()) + newExtension);
    if (interactive_)
        Render();
}

void Picker::Confirm(const std::vector<std::wstring>& names)
{
    if (phase_ != Phase::Open)
        return;
    Verdict verdict = Decide(state_, names);
    switch (verdict.kind)
    {
    case Verdict::Kind::Navigate:
        // The folder's name has done its work: the name box is emptied, as the user would expect.
        TypeName(L"");
        OpenFolder(verdict.paths.front());
        if (!interactive_)
            StayOpen(verdict.paths.front() + L" is a folder.");
        return;
    case Verdict::Kind::Refuse:
        StayOpen(verdict.reason);
        return;
    case Verdict::Kind::AskCreate:
        Ask(verdict.paths.front() + L" does not exist. Create it?", [this, paths = verdict.paths](bool yes) {
            if (yes)
                AfterCreateQuestion(paths);
            else
                StayOpen(L"");
        });
        return;
    case Verdict::Kind::Accept:
        AfterCreateQuestion(verdict.paths);
        return;
    }
}

void Picker::AfterCreateQuestion(const std::vector<std::wstring>& paths)
{
    if (!NeedsOverwriteQuestion(state_, paths.front()))
    {
        SendOk(paths);
        return;
    }
    // The host answers first; the window keeps pumping meanwhile, since its sink may message it.
    pending_ = paths;
    phase_ = Phase::AwaitOverwrite;
    Send({"overwrite", Utf8(paths.front())});
}

void Picker::AnswerOverwrite(const std::string& answer)
{
    phase_ = Phase::Open;
    if (answer == "accept")
        SendOk(pending_);
    else if (answer == "refuse")
        StayOpen(L"The application does not allow " + pending_.front() + L" to be replaced.");
    else
        Ask(pending_.front() + L" already exists. Replace it?", [this](bool yes) {
            if (yes)
                SendOk(pending_);
            else
                StayOpen(L"");
        });
}

void Picker::SendOk(const std::vector<std::wstring>& paths)
{
    orv::PickerMessage message = {"ok", std::to_string(state_.TypeIndexForOk())};
    for (const std::wstring& path : paths)
        message.push_back(Utf8(path));
    phase_ = Phase::AwaitVerdict;
    Send(message);
}

void Picker::Cancel()
{
    if (phase_ != Phase::Open)
        return;
    phase_ = Phase::AwaitVerdict;
    Send({"cancel"});
}

void Picker::StayOpen(const std::wstring& reason)
{
    phase_ = Phase::Open;
    if (!reason.empty())
        Say(reason);
    // Answering by arguments has no second choice to offer.
    if (!interactive_)
        Cancel();
}

void Picker::Ask(const std::wstring& question, std::function<void(bool)> then)
{
    if (!interactive_)
    {
        then(true);
        return;
    }
    phase_ = Phase::Question;
    answer_ = std::move(then);
    Out(question + L" [y/n] ");
    needPrompt_ = false;
}

void Picker::Send(const orv::PickerMessage& message)
{
    // A failed write is noticed by the loop, which ends the session.
    link_.Send(message);
}

void Picker::Say(const std::wstring& text)
{
    Out(L"orv: " + text + L"\n");
}

void Picker::Out(const std::wstring& text)
{
    // Printed during a read, the text would be overwritten by the typing's echo: it waits for the line.
    if (input_.Reading() || !held_.empty())
        held_ += text;
    else
        Print(text);
    needPrompt_ = true;
}

} // namespace reference
