// Whether a file manager that is already running may serve this host's Show: one decision over the
// facts of both sides, so that tests can hand it tokens no process under test can have.
#pragma once

#include "base/token_facts.h"
#include "wire/resident_pipe.h"

#include <string>
#include <string_view>

namespace orv
{

enum class ResidentVerdict
{
    Trusted,
    QueryFailed, // a fact of the server could not be read
    OtherImage,  // not the file manager this Show would start
    OtherUser,
    OtherIntegrity, // a higher level breaks the host's messages to its window, a lower one is a sandbox
    AppContainer,
    Restricted,
    OtherSession,
};

struct ResidentFacts
{
    TokenFacts host;
    // The file manager this Show would start; empty when none would be.
    std::wstring expectedImage;
    // Null when the server's facts were all read; otherwise the query that failed.
    const char* serverQueryFailure = nullptr;
    std::wstring serverImage;
    TokenFacts server;
};

// The checks in their fixed order; the first that fails decides.
[[nodiscard]] ResidentVerdict JudgeResident(const ResidentFacts& facts);
const char* ResidentVerdictText(ResidentVerdict verdict);

// Both paths name one file: equal ignoring case, without a `\\?\` or `\\?\UNC\` prefix and in this
// host's view of System32, after GetFullPathNameW and GetLongPathNameW. False when either cannot be
// resolved.
bool SameFilePath(std::wstring_view a, std::wstring_view b);

// The facts of the server of `pipe`, and of this host; its process handle is left in `server`.
ResidentFacts GatherResidentFacts(HANDLE pipe, const std::wstring& expectedImage, PipeServerFacts& server);

} // namespace orv
