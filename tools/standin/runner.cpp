// The commands' effects, and what the stand-in does once its script has run out.
#include "runner.h"

#include "window_pump.h"

#include "text/utf.h"

#include <cstdio>

namespace standin
{
namespace
{

constexpr DWORD kConnectBudgetMs = 5000;
// For Next, whose command carries no time of its own, unlike Expect.
constexpr ULONGLONG kNextTimeoutMs = 15000;

// Ends as Windows ends a crashed program when no debugger is set, with the exception's code: a prefix
// that still names a debugger would otherwise start it and keep the process alive meanwhile.
LONG WINAPI DieOfException(EXCEPTION_POINTERS* exception)
{
    // A write through a null pointer, as Verb::Crash makes, ends the process with 0xC0000005 as
    // its exit code. The return below only satisfies the signature.
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

// One pass from left to right: inserted text is not scanned again, and a "$" that starts none of
// the three names is copied as it is. With process id 42, "$PID0" becomes "420". No name is a
// prefix of another, so the order of the tests does not matter.
std::string Substitute(std::string_view text)
{
    constexpr std::string_view kWindow = "$WINDOW";
    constexpr std::string_view kPid = "$PID";
    constexpr std::string_view kForeign = "$FOREIGN";
    std::string out;
    while (!text.empty())
    {
        if (text.starts_with(kWindow))
        {
            out += orv::DecimalText(reinterpret_cast<std::uintptr_t>(StandinWindow()));
            text.remove_prefix(kWindow.size());
        }
        else if (text.starts_with(kForeign))
        {
            out += orv::DecimalText(reinterpret_cast<std::uintptr_t>(GetDesktopWindow()));
            text.remove_prefix(kForeign.size());
        }
        else if (text.starts_with(kPid))
        {
            out += orv::DecimalText(GetCurrentProcessId());
            text.remove_prefix(kPid.size());
        }
        else
        {
            out += text.front();
            text.remove_prefix(1);
        }
    }
    return out;
}

Runner::Runner(std::wstring pipeName, Transcript& transcript, Watchdog& watchdog)
    : pipeName_(std::move(pipeName)), transcript_(transcript), watchdog_(watchdog), peer_(transcript)
{
}

// Returns only when the script leaves no connection open. Otherwise it keeps reading, so that
// later messages still reach the transcript, until "close" or a broken pipe ends the process
// through End.
UINT Runner::Run(const std::vector<Command>& commands)
{
    for (const Command& command : commands)
        Execute(command);
    if (!connected_)
        return kNormalEnd;
    for (;;)
    {
        orv::PickerMessage message;
        switch (peer_.Receive(message, kForever))
        {
        case PipePeer::Result::Done:
            if (message[0] == "close")
                End("exit 0", kNormalEnd);
            break;
        case PipePeer::Result::Broken:
            // The host going away is a normal end once the script is done, whereas Expect and Next
            // report it as kBrokenPipe.
            End("broken", kNormalEnd);
        case PipePeer::Result::TimedOut:
            break;
        }
    }
}

void Runner::Execute(const Command& command)
{
    switch (command.verb)
    {
    case Verb::Transcript:
        if (!transcript_.Open(orv::ToUtf16(command.text)))
        {
            std::fprintf(stderr, "orv_standin: cannot open the transcript of line %d\n", command.line);
            End("", kBadInput);
        }
        break;
    case Verb::Watchdog:
        watchdog_.Arm(command.number);
        break;
    case Verb::Connect:
        if (DWORD error = peer_.Connect(pipeName_, kConnectBudgetMs))
            End("connect failed " + std::to_string(error), kConnectFailed);
        connected_ = true;
        transcript_.Event("connected");
        break;
    case Verb::Send:
        Write(Substitute(command.text) + '\n');
        break;
    case Verb::Raw:
        Write(command.text);
        break;
    case Verb::Bulk:
        Write(std::string(std::size_t(command.number), command.text[0]));
        break;
    case Verb::Expect:
        Expect(command.text, command.number);
        break;
    case Verb::Next:
        Next(Substitute(command.text));
        break;
    case Verb::Sleep:
        if (connected_)
            peer_.StopReading();
        WaitPumping({}, GetTickCount64() + command.number);
        break;
    case Verb::Freeze:
        // A thread that stopped pumping: the picker's window answers no sent message meanwhile.
        if (connected_)
            peer_.StopReading();
        Sleep(DWORD(command.number));
        break;
    case Verb::Close:
        peer_.Close();
        connected_ = false;
        break;
    case Verb::Exit:
        End("exit " + std::to_string(command.number), UINT(command.number));
    case Verb::Listen:
        if (!resident_.Listen())
            End("", kNoResident);
        break;
    case Verb::Answer:
        resident_.Answer(Substitute(command.text) + '\n');
        break;
    case Verb::AnswerRaw:
        resident_.Answer(command.text);
        break;
    case Verb::AnswerBulk:
        resident_.Answer(std::string(std::size_t(command.number), command.text[0]));
        break;
    case Verb::Hangup:
        resident_.Hangup();
        break;
    case Verb::Open:
    {
        orv::UniqueFile pipe = resident_.OpenPrivate();
        if (!pipe)
            End("", kConnectFailed);
        peer_.Adopt(std::move(pipe));
        connected_ = true;
        break;
    }
    case Verb::Delegate:
        resident_.Delegate(command.text);
        break;
    case Verb::Window:
        transcript_.Event(StandinWindow() ? "window made" : "window not made");
        break;
    case Verb::Crash:
    {
        transcript_.Event("crash");
        SetUnhandledExceptionFilter(&DieOfException);
        // Volatile both ways, or the compiler drops the store.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        End("", kNormalEnd);
    }
    }
}

void Runner::Expect(const std::string& verb, ULONGLONG ms)
{
    // Fixed once for the whole wait, so skipped messages do not extend it: with 1000 ms, one that
    // arrives after 900 leaves 100 for the rest.
    ULONGLONG deadline = GetTickCount64() + ms;
    for (;;)
    {
        orv::PickerMessage message;
        switch (peer_.Receive(message, deadline))
        {
        case PipePeer::Result::Done:
            if (message[0] == verb)
                return;
            // A message with another verb is used up here, so a later Next or Expect will not see
            // it; the transcript still has it.
            break;
        case PipePeer::Result::Broken:
            End("broken", kBrokenPipe);
        case PipePeer::Result::TimedOut:
            End("timeout expect " + verb, kTimedOut);
        }
    }
}

// Unlike Expect it skips nothing: the very next message must match. Decoded fields are compared,
// not raw text, and the $ names have already been replaced by Execute.
void Runner::Next(const std::string& wire)
{
    orv::PickerMessage message;
    switch (peer_.Receive(message, GetTickCount64() + kNextTimeoutMs))
    {
    case PipePeer::Result::Done:
        if (message != orv::DecodeMessage(wire))
            End("mismatch " + WireForm(message), kMismatch);
        return;
    case PipePeer::Result::Broken:
        End("broken", kBrokenPipe);
    case PipePeer::Result::TimedOut:
        End("timeout next " + wire, kTimedOut);
    }
}

void Runner::Write(std::string_view bytes)
{
    if (peer_.Write(bytes) != PipePeer::Result::Done)
        End("broken", kBrokenPipe);
}

// Callers count on this not returning: several cases that call it have no break and would
// otherwise run into the next case.
void Runner::End(std::string_view event, UINT code)
{
    EndProcess(transcript_, event, code);
}

} // namespace standin
