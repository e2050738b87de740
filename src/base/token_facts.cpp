// Token queries. Every one must succeed: a fact that cannot be read is not assumed.
#include "base/token_facts.h"

#include "base/raii.h"

#include <sddl.h>

#include <vector>

namespace orv
{

namespace
{

[[nodiscard]] bool ReadInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::vector<BYTE>& out)
{
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0)
        return false;
    out.assign(size, 0);
    return GetTokenInformation(token, kind, out.data(), size, &size) != FALSE;
}

template <class T> [[nodiscard]] bool ReadFixed(HANDLE token, TOKEN_INFORMATION_CLASS kind, T& value)
{
    DWORD size = 0;
    return GetTokenInformation(token, kind, &value, sizeof value, &size) && size == sizeof value;
}

// Empty for a null or unconvertible SID. The returned string is a copy, made before `text` frees
// its block.
std::wstring SidText(PSID sid)
{
    UniqueLocalMem<wchar_t> text;
    if (!sid || !ConvertSidToStringSidW(sid, text.put()))
        return {};
    return text.get();
}

std::wstring UserSid(HANDLE token)
{
    std::vector<BYTE> buffer;
    if (!ReadInformation(token, TokenUser, buffer))
        return {};
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

[[nodiscard]] bool ReadElevation(HANDLE token, bool& elevated)
{
    TOKEN_ELEVATION elevation = {};
    if (!ReadFixed(token, TokenElevation, elevation))
        return false;
    elevated = elevation.TokenIsElevated != 0;
    return true;
}

UniqueHandle QueryToken(HANDLE process)
{
    UniqueHandle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.put()))
        return {};
    return token;
}

// Wine 8 answers the restricted-SID query with ERROR_INVALID_FUNCTION for every token and makes no
// restricted tokens; on Windows that answer, like any failure, refuses.
bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace

const char* ReadTokenFacts(HANDLE token, TokenFacts& facts)
{
    facts = TokenFacts();
    facts.userSid = UserSid(token);
    if (facts.userSid.empty())
        return "user";

    std::vector<BYTE> buffer;
    if (!ReadInformation(token, TokenGroups, buffer))
        return "groups";
    const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i)
    {
        if ((groups->Groups[i].Attributes & SE_GROUP_LOGON_ID) == SE_GROUP_LOGON_ID)
        {
            facts.logonSid = SidText(groups->Groups[i].Sid);
            break;
        }
    }

    if (!ReadInformation(token, TokenIntegrityLevel, buffer))
        return "integrity level";
    PSID label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    if (!label || !IsValidSid(label) || *GetSidSubAuthorityCount(label) == 0)
        return "integrity level";
    facts.integrityRid = *GetSidSubAuthority(label, *GetSidSubAuthorityCount(label) - 1);

    DWORD flag = 0;
    if (!ReadFixed(token, TokenIsAppContainer, flag))
        return "app container";
    facts.appContainer = flag != 0;

    if (!ReadElevation(token, facts.elevated))
        return "elevation";

    if (!ReadFixed(token, TokenSessionId, facts.session))
        return "session";

    // IsTokenRestricted cannot tell "not restricted" from a failure; the restricted SIDs can.
    if (!ReadInformation(token, TokenRestrictedSids, buffer))
    {
        if (GetLastError() == ERROR_INVALID_FUNCTION && UnderWine())
            return nullptr;
        return "restricted sids";
    }
    facts.restricted = reinterpret_cast<TOKEN_GROUPS*>(buffer.data())->GroupCount != 0;
    return nullptr;
}

const char* ReadProcessTokenFacts(HANDLE process, TokenFacts& facts)
{
    UniqueHandle token = QueryToken(process);
    if (!token)
    {
        facts = TokenFacts();
        return "token";
    }
    return ReadTokenFacts(token.get(), facts);
}

std::wstring ProcessUserSid(HANDLE process)
{
    UniqueHandle token = QueryToken(process);
    return token ? UserSid(token.get()) : std::wstring();
}

bool ReadProcessElevation(HANDLE process, bool& elevated)
{
    UniqueHandle token = QueryToken(process);
    return token && ReadElevation(token.get(), elevated);
}

std::wstring ProcessImagePath(HANDLE process)
{
    std::vector<wchar_t> buffer(32768);
    // Goes in as the buffer's capacity and comes back as the path's length without its terminator.
    DWORD size = DWORD(buffer.size());
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        return {};
    return std::wstring(buffer.data(), size);
}

} // namespace orv
