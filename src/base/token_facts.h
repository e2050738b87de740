// What a process's token says about it, read once into plain values: the library's choice of a
// resident file manager compares these between the host and the resident, and the resident side
// builds its pipe's name and access list from them.
#pragma once

#include <windows.h>

#include <string>

namespace orv
{

struct TokenFacts
{
    std::wstring userSid;   // string form, S-1-5-21-...
    std::wstring logonSid;  // the group marked SE_GROUP_LOGON_ID; empty when the token has none
    DWORD integrityRid = 0; // the last sub-authority of the mandatory label, e.g. 0x2000 for medium
    bool appContainer = false;
    bool restricted = false;
    bool elevated = false;
    DWORD session = 0;
};

// The facts of `token` (opened with TOKEN_QUERY). Null when any of them cannot be read, naming the
// query that failed, so that a caller never decides on a half-read token.
[[nodiscard]] const char* ReadTokenFacts(HANDLE token, TokenFacts& facts);
[[nodiscard]] const char* ReadProcessTokenFacts(HANDLE process, TokenFacts& facts);

// The single facts that callers need alone, read as ReadTokenFacts reads them: the string form of
// the process's user (empty when it cannot be read), and whether its token is elevated (false when
// that cannot be read, so the caller decides what an unreadable token means).
std::wstring ProcessUserSid(HANDLE process);
[[nodiscard]] bool ReadProcessElevation(HANDLE process, bool& elevated);

// The full image path of a process opened with PROCESS_QUERY_LIMITED_INFORMATION; empty on failure.
std::wstring ProcessImagePath(HANDLE process);

} // namespace orv
