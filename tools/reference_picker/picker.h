// One picker session, from the request to "close": it shows what the library asks for, reports every
// user action with its message, and keeps the confirmation's question and answer order.
#pragma once

#include "arguments.h"
#include "choice.h"
#include "console.h"
#include "dialog_state.h"
#include "link.h"
#include "listing.h"
#include "pump.h"

#include <functional>
#include <string>
#include <vector>

namespace reference
{

// Exit codes.
constexpr int kClosed = 0;     // "close" received
constexpr int kPipeBroken = 1; // the library went away first
constexpr int kBadCommand = 2; // not started as a picker
constexpr int kNoConnection = 3;
constexpr int kResidentRefused = 4; // --resident: another resident serves this user and session

// A number the user typed: decimal digits within 32 bits, the whole range of control and item ids.
bool ReadNumber(const std::wstring& word, uint32_t& value);

class Picker
{
  public:
    // With `interactive` a person answers at the console; otherwise the arguments answer. A resident
    // passes the one console reader of its process; a started picker has its own.
    Picker(Link& link, const Arguments& arguments, bool interactive, ConsoleInput* console = nullptr);
    // Until "close" or a broken pipe; the exit code.
    int Run();
    // The session's own top-level window, made by the thread that constructed the picker.
    HWND window() const { return window_.handle(); }

  private:
    enum class Phase
    {
        Request,        // before "go"
        Open,           // the user works the picker
        Question,       // a question to the user waits for its answer
        AwaitOverwrite, // "overwrite" sent, its reply not yet here
        AwaitVerdict,   // "ok" or "cancel" sent
    };

    bool TakesInput() const { return phase_ == Phase::Open || phase_ == Phase::Question; }
    void HandleMessage(const orv::PickerMessage& message);
    void Open();
    // Once the library is quiet: the picker shown, the prompt, and the read of the next line.
    void Prompt();
    void AnswerByArguments();
    void Finish(int code);

    // User actions; each reports itself to the library.
    void OpenFolder(const std::wstring& folder);
    void Select(const std::vector<std::wstring>& paths);
    void TypeName(const std::wstring& text);
    void ChooseType(uint32_t index);
    void WorkControl(const std::wstring& verb, uint32_t id, const std::wstring& value);
    void Confirm(const std::vector<std::wstring>& names);
    void Cancel();

    // The confirmation, step by step.
    void AfterCreateQuestion(const std::vector<std::wstring>& paths);
    void AnswerOverwrite(const std::string& answer);
    void SendOk(const std::vector<std::wstring>& paths);
    void StayOpen(const std::wstring& reason);
    void Ask(const std::wstring& question, std::function<void(bool)> then);

    void Send(const orv::PickerMessage& message);
    // To the console; a prompt follows before the next wait for a line.
    void Out(const std::wstring& text);
    void Say(const std::wstring& text);

    // commands.cpp: the console's line commands.
    void HandleLine(const std::wstring& line);
    std::wstring EntryPath(const std::wstring& word) const;
    // view.cpp: what a person sees.
    ListingFilter Filter() const;
    void Render();
    void Note(const orv::PickerMessage& message, Update update);

    Link& link_;
    Arguments arguments_;
    bool interactive_;
    PickerWindow window_;
    ConsoleInput ownInput_;
    ConsoleInput& input_;
    DialogState state_;
    MessageApplier applier_;
    Phase phase_ = Phase::Request;
    // The folder last shown, so a host's update naming it again is no navigation.
    std::wstring shownFolder_;
    std::vector<Entry> entries_;
    std::vector<std::wstring> pending_;
    std::function<void(bool)> answer_;
    // The library counts as quiet from then on: the arguments answer, or the console's read begins.
    ULONGLONG settleAt_ = kNoDeadline;
    // Printed once the line being typed has come in.
    std::wstring held_;
    // The picker has been shown at the console once.
    bool shown_ = false;
    bool needPrompt_ = false;
    int exitCode_ = -1;
};

} // namespace reference
