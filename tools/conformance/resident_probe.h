// A host's side of the hand-off to a resident file manager beyond the library's own steps
// (peer/resident_handoff.h): the private pipe of one hand-off, and a session on it.
#pragma once

#include "report.h"

#include "base/raii.h"
#include "peer/resident_handoff.h"
#include "wire/codec.h"
#include "wire/pipe_channel.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace conformance
{

// Whether the name has a free instance within `waitMs`, without taking it.
bool NameServed(const std::wstring& name, DWORD waitMs);

// A resident's answer to a hand-off line in words: the line, or how the read ended (`opened`: whether
// the resident's pipe was opened at all).
std::string HandOffAnswerText(orv::LineEnd end, const std::string& line, bool opened);

// The private pipe of one hand-off, made by the library's own code; its client is awaited by the
// library's own wait.
class PrivatePipe
{
  public:
    PrivatePipe();

    bool ok() const { return bool(pipe_); }
    const std::wstring& name() const { return name_; }
    // The client's process id once one connected within `ms`, before `process` ended; 0 otherwise.
    DWORD AwaitClient(HANDLE process, DWORD ms);
    // Hands the connected pipe to a channel.
    void MoveTo(orv::PipeChannel& channel);

  private:
    std::wstring name_;
    orv::UniqueFile pipe_;
};

// The top-level windows of a process, as they are now.
std::set<HWND> WindowsOf(DWORD processId);

// A session on a private pipe, from the request on, as a host without sinks holds it.
class ResidentSession
{
  public:
    explicit ResidentSession(DWORD residentPid) : residentPid_(residentPid) {}

    orv::PipeChannel& channel() { return channel_; }
    // The library's writes that open the session (conversation.h's LibraryWrites).
    bool SendRequest(const std::vector<std::string>& writes);
    // The next message within `deadline`; false when none came or the pipe broke (broken() says).
    bool Next(orv::PickerMessage& message, ULONGLONG deadline);
    // Waits for a message of one of the verbs, skipping others.
    bool AwaitVerb(std::initializer_list<const char*> verbs, orv::PickerMessage& message, ULONGLONG deadline);
    bool broken() const { return broken_; }
    // "close", then the pipe closed, as the library ends a run.
    void Close();
    // What was wrong with the framing or the catalogue of the messages received.
    const std::vector<std::string>& problems() const { return problems_; }
    size_t messages() const { return messages_; }

  private:
    orv::PipeChannel channel_;
    DWORD residentPid_;
    std::string raw_;
    bool broken_ = false;
    size_t messages_ = 0;
    std::vector<std::string> problems_;
};

} // namespace conformance
