#include "peer/resident_trust.h"

#include "shell/wow64_paths.h"
#include "text/path_form.h"

#include <vector>

namespace orv
{

namespace
{

// The one form both sides are compared in: a path the user set in `\\?\` form names the same file
// as the image a process of it reports without one, and a 32-bit host resolves a System32 path of
// either side where the 64-bit file manager has it.
std::wstring FullPath(std::wstring_view path)
{
    std::wstring text = HostViewOf(WithoutVerbatimPrefix(path));
    DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::vector<wchar_t> full(size);
    DWORD length = GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return {};
    return std::wstring(full.data(), length);
}

// The long form of a full path; empty when it does not resolve (a resident's image always does).
std::wstring LongForm(const std::wstring& full)
{
    DWORD size = GetLongPathNameW(full.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::vector<wchar_t> longForm(size);
    DWORD length = GetLongPathNameW(full.c_str(), longForm.data(), size);
    if (length == 0 || length >= size)
        return {};
    return std::wstring(longForm.data(), length);
}

} // namespace

bool SameFilePath(std::wstring_view a, std::wstring_view b)
{
    // Full paths that are equal ignoring case need no look-up of their folders, which costs
    // milliseconds under Wine on every hand-off.
    std::wstring fullA = FullPath(a);
    std::wstring fullB = FullPath(b);
    if (fullA.empty() || fullB.empty())
        return false;
    if (CompareStringOrdinal(fullA.c_str(), int(fullA.size()), fullB.c_str(), int(fullB.size()), TRUE) ==
        CSTR_EQUAL)
        return true;
    std::wstring left = LongForm(fullA);
    std::wstring right = LongForm(fullB);
    return !left.empty() && !right.empty() &&
           CompareStringOrdinal(left.c_str(), int(left.size()), right.c_str(), int(right.size()), TRUE) ==
               CSTR_EQUAL;
}

ResidentVerdict JudgeResident(const ResidentFacts& facts)
{
    if (facts.serverQueryFailure || facts.host.userSid.empty())
        return ResidentVerdict::QueryFailed;
    if (facts.expectedImage.empty() || !SameFilePath(facts.serverImage, facts.expectedImage))
        return ResidentVerdict::OtherImage;
    if (facts.server.userSid != facts.host.userSid)
        return ResidentVerdict::OtherUser;
    if (facts.server.integrityRid != facts.host.integrityRid)
        return ResidentVerdict::OtherIntegrity;
    if (facts.server.appContainer)
        return ResidentVerdict::AppContainer;
    if (facts.server.restricted)
        return ResidentVerdict::Restricted;
    if (facts.server.session != facts.host.session)
        return ResidentVerdict::OtherSession;
    return ResidentVerdict::Trusted;
}

const char* ResidentVerdictText(ResidentVerdict verdict)
{
    switch (verdict)
    {
    case ResidentVerdict::Trusted:
        return "trusted";
    case ResidentVerdict::QueryFailed:
        return "its facts could not be read";
    case ResidentVerdict::OtherImage:
        return "not the file manager this Show would start";
    case ResidentVerdict::OtherUser:
        return "another user";
    case ResidentVerdict::OtherIntegrity:
        return "another integrity level";
    case ResidentVerdict::AppContainer:
        return "an app container";
    case ResidentVerdict::Restricted:
        return "a restricted token";
    case ResidentVerdict::OtherSession:
        return "another session";
    }
    return "?";
}

ResidentFacts GatherResidentFacts(HANDLE pipe, const std::wstring& expectedImage, PipeServerFacts& server)
{
    ResidentFacts facts;
    facts.expectedImage = expectedImage;
    if (const char* failure = ReadProcessTokenFacts(GetCurrentProcess(), facts.host))
    {
        facts.serverQueryFailure = failure;
        return facts;
    }
    facts.serverQueryFailure = ReadPipeServerFacts(pipe, server);
    facts.serverImage = server.image;
    facts.server = server.token;
    return facts;
}

} // namespace orv
