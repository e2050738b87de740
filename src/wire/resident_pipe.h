// The meeting point of a host and a file manager that is already running: the pipe's and the
// mutex's names for a user and session, the hand-off's lines, and what a pipe's server is, read
// from the pipe. Shared by the library and by the programs on the resident's side.
#pragma once

#include "base/raii.h"
#include "base/token_facts.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace orv
{

// The hand-off's own version, independent of the product's and of the protocol's.
inline constexpr char kHandOffVersion[] = "1";
// Neither side reads more than this for one hand-off line.
inline constexpr size_t kHandOffLineLimit = 4096;
// Private pipes that a hand-off may name all begin so.
inline constexpr wchar_t kPrivatePipePrefix[] = L"\\\\.\\pipe\\orvpicker-";

// \\.\pipe\orvpicker-resident-<user SID>-<session id>
std::wstring ResidentPipeName(std::wstring_view userSid, DWORD session);
// Local\orvpicker-resident-<user SID>: one resident per user and session, whatever its image.
std::wstring ResidentMutexName(std::wstring_view userSid);
// The name for this process's own user and session; empty when its token cannot be read.
std::wstring OwnResidentPipeName();

// "serve" TAB "1" TAB <private pipe name> TAB <host pid> LF, in the protocol's framing.
std::string ServeLine(std::wstring_view privatePipeName, DWORD hostPid);

// The host's process id that a private pipe's name carries as its first number, in the form
// peer/private_pipe.h's FormatPipeName writes (\\.\pipe\orvpicker-<pid>-<ticks>-<n>); 0 for a name
// not of that form, such as the resident pipe's own.
[[nodiscard]] DWORD PrivatePipeHostPid(std::wstring_view name);

// A "serve" line as the resident reads it (without its LF).
struct ServeRequest
{
    std::wstring privatePipeName;
    DWORD hostPid = 0;
};
// Null on success; otherwise the word a resident declines with: "verb", "version", "name", "pid". The
// name must carry the line's pid (PrivatePipeHostPid), so that no line makes a resident open a pipe
// of another process.
[[nodiscard]] const char* ParseServeLine(std::string_view line, ServeRequest& request);

// What a pipe's server process is, as far as it could be read.
struct PipeServerFacts
{
    DWORD pid = 0;
    // PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, held by whoever keeps the facts.
    UniqueHandle process;
    std::wstring image;
    TokenFacts token;
};
// Null when every fact was read; otherwise the one that could not be: a failed query is a refusal.
[[nodiscard]] const char* ReadPipeServerFacts(HANDLE pipe, PipeServerFacts& facts);

} // namespace orv
