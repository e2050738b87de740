// The resident file manager's side of the hand-off, for every program that serves Shows without
// being started for them (the reference picker's resident mode builds on it; the stand-in's scripted
// modes use its pieces one by one).
//
// A resident listens on orv::ResidentPipeName(user SID, session): byte mode, remote clients
// rejected, several instances at all times, access for the token's logon SID (read, write, and
// so the right to add instances) and SYSTEM only. It serves only while it holds
// orv::ResidentMutexName(user SID). Each client writes one line,
//   serve TAB 1 TAB <private pipe name> TAB <host pid> LF
// (fields escaped as on the picker pipe). The listener checks that the pid is its client's and the
// one the pipe's name carries, then opens the private pipe and checks that the pipe's server is that
// pid, then asks the program whether it takes the session; it answers "accept" LF or "decline" TAB
// <word> LF. An accepted session is the
// picker protocol from the request on, on the private pipe that the program was handed.
#pragma once

#include "base/raii.h"
#include "wire/resident_pipe.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvtools
{

// D:P(A;;0x0012019f;;;<logon SID>)(A;;GA;;;SY)
std::wstring ResidentAccessList(std::wstring_view logonSid);

// One listening instance of the resident's pipe, overlapped, byte mode, remote clients rejected,
// with the access list above. `first` asks for FILE_FLAG_FIRST_PIPE_INSTANCE (which Wine 8 does not
// enforce for pipes of several instances). Empty on failure, with the last error set.
orv::UniqueFile CreateResidentInstance(const std::wstring& name, std::wstring_view logonSid,
                                       DWORD maxInstances, bool first);

// Opens the private pipe a hand-off named, as an overlapped client that the host may identify but
// not impersonate, and checks that its server is the host's pid. Null and `pipe` set on success;
// otherwise the word to decline with: "connect" or "server".
const char* OpenPrivatePipe(const orv::ServeRequest& request, orv::UniqueFile& pipe);

// "accept" LF, or "decline" TAB word LF.
std::string AnswerLine(const char* declineWord);

class ResidentListener
{
  public:
    // Called for a hand-off whose line and private pipe passed the checks. Return null to accept,
    // having moved `privatePipe` (connected, overlapped) out to serve the session on it, on a thread
    // of its own. Return a word to decline; the listener closes whatever is left in `privatePipe`.
    // Runs on the listener's thread, so it must not block.
    using AcceptFn =
        std::function<const char*(orv::UniqueFile& privatePipe, const orv::ServeRequest& request)>;

    struct Options
    {
        unsigned instances = 8; // at most 63
        AcceptFn accept;
        // Every byte a client sends, as read; for programs that log their traffic.
        std::function<void(std::string_view bytes)> observeBytes;
        // How long a client may take to send its line, and to take the answer and close.
        DWORD lineDeadlineMs = 2000;
    };

    explicit ResidentListener(Options options);
    ~ResidentListener();
    ResidentListener(const ResidentListener&) = delete;
    ResidentListener& operator=(const ResidentListener&) = delete;

    // Takes the mutex and makes the instances. Null on success; otherwise what failed: "token",
    // "logon sid", "another resident" (the mutex exists), "pipe".
    const char* Start();
    // Serves hand-offs until `stop` is signalled. Call after a successful Start.
    void Run(HANDLE stop);
    // Declines new hand-offs from now on ("shutting-down"); safe from any thread.
    void Decline() { declining_ = 1; }

    const std::wstring& name() const { return name_; }

  private:
    struct Slot;
    void Arm(Slot& slot);
    void Reset(Slot& slot);
    void Advance(Slot& slot);
    void Answer(Slot& slot, const char* declineWord);
    const char* Decide(Slot& slot, std::string_view line);

    Options options_;
    std::wstring name_;
    std::wstring logonSid_;
    orv::UniqueHandle mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
    volatile LONG declining_ = 0;
};

} // namespace orvtools
