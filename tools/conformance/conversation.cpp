// Each check states what the library relies on and what happens to a host when it is not met.
#include "conversation.h"

#include "wire_rules.h"

#include "dialog/dialog_settings.h"
#include "picker/ok_rules.h"
#include "text/path_form.h"
#include "text/utf.h"
#include "wire/protocol_version.h"

#include <cstdlib>
#include <cstdio>
#include <utility>
#include <vector>

namespace conformance
{
namespace
{

constexpr ULONGLONG kReadyLimitMs = 15000;
constexpr UINT kProbeMs = 5000;
constexpr DWORD kAfterCloseMs = 5000;
constexpr size_t kProblemsShown = 5;

std::string Milliseconds(ULONGLONG ms)
{
    return std::to_string(ms) + " ms";
}

class Conversation
{
  public:
    Conversation(orv::PipeChannel& channel, HANDLE process, const Settings& settings, Report& report)
        : channel_(channel), process_(process), processId_(GetProcessId(process)), settings_(settings),
          report_(report)
    {
    }

    void Run()
    {
        SendRequest();
        ULONGLONG go = GetTickCount64();
        orv::PickerMessage message;
        bool ready = false;
        while (!ready && Next(message, go + kReadyLimitMs))
            ready = message[0] == "ready";
        if (!ready)
        {
            report_.Fail("ready", ended_.empty()
                                      ? "no \"ready\" within 15000 ms of \"go\"; the library ends the "
                                        "program and shows the system's dialog"
                                      : "none before " + ended_ + "; the library shows the system's dialog");
            Framing();
            return;
        }
        ULONGLONG readyAt = GetTickCount64();
        report_.Pass("ready", "after " + Milliseconds(readyAt - go));
        HWND window = CheckWindow(message.size() > 1 ? message[1] : "");
        if (window)
            Probe(window, "pumping", "right after \"ready\"");
        Answer(window, readyAt + settings_.holdMs);
        if (ended_.empty() && !Alive())
            ended_ = Gone();
        if (!ended_.empty())
            report_.Fail("pipe",
                         ended_ + ", " + Milliseconds(GetTickCount64() - readyAt) +
                             " after \"ready\" and before \"close\"; a host still waiting for an answer "
                             "gets a cancel");
        else
        {
            report_.Pass("pipe", "open from \"ready\" until \"close\"");
            Close();
        }
        Framing();
    }

  private:
    void SendRequest()
    {
        orv::PickerMessage types = {"types", "Text", "*.txt", "All", "*.*"};
        std::string batch;
        orv::AppendMessage(batch, {"protocol", orv::DecimalText(orv::kProtocolVersion)});
        orv::AppendMessage(batch, {"mode", settings_.save ? "save" : "open"});
        orv::AppendMessage(batch, {"client", "orv_conformance.exe"});
        orv::AppendMessage(batch, {"owner", "0"});
        orv::AppendMessage(batch, {"host", "64"});
        orv::AppendMessage(batch, {"options", settings_.save ? "880a" : "1808"});
        orv::AppendMessage(batch, {"title", "orv conformance"});
        if (settings_.save)
            orv::AppendMessage(batch, {"defext", "txt"});
        orv::AppendMessage(batch, {"folder", orv::ToUtf8(settings_.folder)});
        orv::AppendMessage(batch, {"filename", ""});
        orv::AppendMessage(batch, types);
        orv::AppendMessage(batch, {"type", "1"});
        std::string controls;
        orv::AppendMessage(controls, {"ctlreset"});
        // Ids from the top of the range, as some toolkits number them: a visual group holding a
        // check button, and a combo box whose selected item is 4294967295 ("-1" alone means none).
        orv::AppendMessage(controls, {"ctl", "100", "0", "3", "Conformance check", "", "0", "-1", "-1", "0"});
        orv::AppendMessage(controls,
                           {"ctl", "4294967293", "8", "3", "Conformance group", "", "0", "-1", "-1", "0"});
        orv::AppendMessage(controls,
                           {"ctl", "101", "0", "3", "Conformance member", "", "0", "-1", "4294967293", "0"});
        orv::AppendMessage(controls, {"ctl", "4294967295", "1", "3", "", "", "0", "4294967295", "-1", "0"});
        orv::AppendMessage(controls, {"item", "4294967295", "4294967295", "3", "First"});
        orv::AppendMessage(controls, {"item", "4294967295", "4294967294", "3", "Second"});
        orv::AppendMessage(controls, {"ctldone"});
        // Three writes, as the library makes them.
        channel_.Write(batch);
        channel_.Write(controls);
        channel_.Write(orv::EncodeMessage({"go"}));
    }

    // The next message, or false at `deadline` or when the program has gone (ended_ says how).
    bool Next(orv::PickerMessage& message, ULONGLONG deadline)
    {
        for (;;)
        {
            size_t end = raw_.find('\n');
            if (end != std::string::npos)
            {
                std::string line = raw_.substr(0, end);
                raw_.erase(0, end + 1);
                ++messages_;
                for (const std::string& problem : CheckLine(line, message))
                    problems_.push_back(problem + ": " + Shown(line));
                return true;
            }
            if (!ended_.empty())
                return false;
            channel_.StartRead();
            ULONGLONG now = GetTickCount64();
            if (!channel_.broken() && now < deadline &&
                WaitForSingleObject(channel_.readEvent(), DWORD(deadline - now)) == WAIT_OBJECT_0)
            {
                channel_.FinishRead();
                raw_ += channel_.receiveBuffer().Pending();
                channel_.receiveBuffer().Clear();
            }
            if (channel_.broken())
                ended_ = Gone();
            else if (GetTickCount64() >= deadline)
                return false;
        }
    }

    // Without waiting: the process runs and its end of the pipe is open.
    bool Alive()
    {
        DWORD available = 0;
        return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT &&
               PeekNamedPipe(channel_.pipe(), nullptr, 0, nullptr, &available, nullptr);
    }

    std::string Gone()
    {
        DWORD code = 0;
        if (WaitForSingleObject(process_, 1000) == WAIT_OBJECT_0 && GetExitCodeProcess(process_, &code))
            return "it exited with code " + std::to_string(code);
        return "it closed the pipe";
    }

    HWND CheckWindow(const std::string& field)
    {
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
        if (owner != processId_)
        {
            report_.Fail("window", field + " belongs to process " + std::to_string(owner) +
                                       ", not to the started process " + std::to_string(processId_));
            return nullptr;
        }
        bool topLevel = GetAncestor(window, GA_ROOT) == window;
        report_.Pass("window", field + " is a " + std::string(topLevel ? "top-level" : "child") +
                                   " window of process " + std::to_string(processId_) +
                                   (IsWindowVisible(window) ? ", visible" : ", hidden"));
        return window;
    }

    void Probe(HWND window, const std::string& check, const std::string& when)
    {
        ULONGLONG start = GetTickCount64();
        DWORD_PTR ignored = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, kProbeMs, &ignored))
            report_.Pass(check, "the window answered a sent message " + when + " in " +
                                    Milliseconds(GetTickCount64() - start));
        else if (!IsWindow(window))
            report_.Fail(check, "the window was gone " + when);
        else
            report_.Fail(check, "the window did not answer a sent message " + when + " within " +
                                    Milliseconds(kProbeMs) + "; a host messaging it from a sink hangs");
    }

    // Plays an accepting host without sinks until the program answers or the hold is over.
    void Answer(HWND window, ULONGLONG holdUntil)
    {
        orv::PickerMessage message;
        while (Next(message, holdUntil))
        {
            const std::string& verb = message[0];
            if (verb == "overwrite")
            {
                // The reply is held back while the window is probed: a sink may message it meanwhile.
                if (window)
                    Probe(window, "pumping while asking", "while its \"overwrite\" waited for the reply");
                std::string answer = settings_.save ? "accept" : "ask";
                // As the library does: the next "ok" may name the file asked about.
                overwriteAllowed_ =
                    orv::AcceptedPickerPath(orv::ToUtf16(message.size() > 1 ? message[1] : "")).value_or(L"");
                channel_.Write(orv::EncodeMessage({"reply", "overwrite", answer}));
                report_.Info("overwrite", "asked about " + Shown(message.size() > 1 ? message[1] : "") +
                                              ", answered " + answer);
            }
            else if (verb == "cancel")
            {
                report_.Pass("answer", "cancel");
                return;
            }
            else if (verb == "ok")
            {
                CheckOk(message);
                return;
            }
        }
        if (ended_.empty())
            report_.Info("answer",
                         "none within " + Milliseconds(settings_.holdMs) +
                             " of \"ready\" (a person answers at the file manager); closing it as a host "
                             "would");
    }

    void CheckOk(const orv::PickerMessage& message)
    {
        std::vector<std::string> faults;
        const std::string& index = message.size() > 1 ? message[1] : "";
        if (index != "1" && index != "2")
            faults.push_back("the type index " + Shown(index) + " is not 1 or 2 (the request had two types)");
        if (message.size() != 3)
            faults.push_back(std::to_string(message.size() < 2 ? 0 : message.size() - 2) +
                             " paths where exactly one was allowed");
        std::string paths;
        for (size_t i = 2; i < message.size(); ++i)
        {
            if (!IsPickerPath(message[i]))
                faults.push_back("the path " + Shown(message[i]) + " is not in the protocol's form");
            paths += " " + Shown(message[i]);
        }
        if (faults.empty())
            JudgeAsTheLibrary(message, faults);
        if (faults.empty())
            report_.Pass("answer", "ok with type " + index + " and" + paths);
        for (const std::string& fault : faults)
            report_.Fail("answer", "ok: " + fault);
    }

    // The library's own judgement of the paths against the request's options, so that a file manager
    // that passes here is never refused there.
    void JudgeAsTheLibrary(const orv::PickerMessage& message, std::vector<std::string>& faults)
    {
        struct Always final : orv::OkPacer
        {
            bool KeepGoing() override { return true; }
        } pacer;
        const orv::OkRules rules{settings_.save ? orv::kSaveDefaultOptions : orv::kOpenDefaultOptions,
                                 settings_.save, std::exchange(overwriteAllowed_, std::wstring())};
        orv::PathList paths;
        for (size_t i = 2; i < message.size(); ++i)
            paths.push_back(orv::AcceptedPickerPath(orv::ToUtf16(message[i])).value_or(L""));
        std::vector<DWORD> attributes;
        bool stopped = false;
        orv::OkFault fault = orv::CountFault(rules, paths.size());
        if (!fault)
            fault = orv::FormFault(rules, paths);
        if (!fault)
            fault = orv::FileSystemFault(rules, paths, attributes, pacer, stopped);
        if (!fault)
            return;
        char text[256];
        snprintf(text, sizeof text, fault.format, fault.number);
        faults.push_back(std::string(text) + " (the library refuses it so)");
    }

    // As the library ends a run: "close", then its end of the pipe closed at once.
    void Close()
    {
        channel_.Write(orv::EncodeMessage({"close"}));
        channel_.CloseChannel();
        ULONGLONG start = GetTickCount64();
        DWORD code = 0;
        if (WaitForSingleObject(process_, kAfterCloseMs) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(process_, &code))
            report_.Info("after close", "exited with code " + std::to_string(code) + " after " +
                                            Milliseconds(GetTickCount64() - start));
        else
            report_.Info("after close", "still running " + Milliseconds(kAfterCloseMs) +
                                            " later; the library leaves it running");
    }

    void Framing()
    {
        if (!raw_.empty())
            problems_.push_back(std::to_string(raw_.size()) +
                                " bytes after the last LF were never ended: " + Shown(raw_));
        if (problems_.empty())
        {
            report_.Pass("framing",
                         std::to_string(messages_) + " messages, each well framed and in the catalogue");
            return;
        }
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
    std::string raw_;
    std::string ended_;
    size_t messages_ = 0;
    std::vector<std::string> problems_;
    // The file of the latest "overwrite", which the next "ok" may name.
    std::wstring overwriteAllowed_;
};

} // namespace

void Converse(orv::PipeChannel& channel, HANDLE process, const Settings& settings, Report& report)
{
    Conversation(channel, process, settings, report).Run();
}

} // namespace conformance
