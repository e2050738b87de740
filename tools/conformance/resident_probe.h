// A host's side of the hand-off to a resident file manager, step by step and with every wait bounded,
// so that each step can be judged on its own: opening the resident's name, the private pipe, the
// "serve" line and its answer, and a session on the private pipe.
#pragma once

#include "report.h"

#include "base/raii.h"
#include "wire/codec.h"
#include "wire/pipe_channel.h"

#include <windows.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace conformance
{

// Opens the resident's name as the library does (read and write-data only, identification only,
// overlapped), waiting up to `waitMs` for a free instance. Invalid on failure, with `error` set.
orv::UniqueFile OpenResident(const std::wstring& name, DWORD waitMs, DWORD& error);

// Whether the name has a free instance within `waitMs`, without taking it.
bool NameServed(const std::wstring& name, DWORD waitMs);

// Writes all of `bytes` within `ms`; false when the write failed or was not taken in time.
bool WriteWithin(HANDLE pipe, std::string_view bytes, DWORD ms);

enum class LineEnd
{
    Line,    // a line, without its LF
    Timeout, // nothing more within the time
    Broken,  // the peer closed or the read failed
    TooLong, // more than the limit without an LF
};
LineEnd ReadLineWithin(HANDLE pipe, std::string& line, DWORD ms, size_t limit);

// The private pipe of one hand-off, made by the library's own code, with a connect outstanding from
// its creation on.
class PrivatePipe
{
  public:
    PrivatePipe();
    ~PrivatePipe();
    PrivatePipe(const PrivatePipe&) = delete;
    PrivatePipe& operator=(const PrivatePipe&) = delete;

    bool ok() const { return bool(pipe_); }
    const std::wstring& name() const { return name_; }
    // The client's process id once one connected within `ms`; 0 otherwise.
    DWORD AwaitClient(DWORD ms);
    // Hands the connected pipe to a channel.
    void MoveTo(orv::PipeChannel& channel);

  private:
    std::wstring name_;
    orv::UniqueFile pipe_;
    orv::UniqueHandle event_;
    OVERLAPPED overlapped_ = {};
    bool pending_ = false;
    bool connected_ = false;
};

// The top-level windows of a process, as they are now.
std::set<HWND> WindowsOf(DWORD processId);

// A session on a private pipe, from the request on, as a host without sinks holds it.
class ResidentSession
{
  public:
    explicit ResidentSession(DWORD residentPid) : residentPid_(residentPid) {}

    orv::PipeChannel& channel() { return channel_; }
    // The request for an Open dialog in `folder`, an empty control batch, and "go".
    bool SendRequest(const std::wstring& folder);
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
