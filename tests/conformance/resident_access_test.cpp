// The conformance command's judgement of a resident's access list, on real pipes made with each list:
// only the logon SID and SYSTEM may be allowed, and the label may not be below medium.
#include "resident_access.h"

#include "base/token_facts.h"

#include <sddl.h>

namespace
{

struct Case
{
    const char* what;
    std::wstring sddl; // <logon> and <user> stand for this token's SIDs
    const char* fault; // a part of the one fault expected, or null for none
};

std::wstring Filled(std::wstring text, const orv::TokenFacts& facts)
{
    using Mark = std::pair<std::wstring, std::wstring>;
    for (auto [mark, sid] : {Mark{L"<logon>", facts.logonSid}, Mark{L"<user>", facts.userSid}})
    {
        for (size_t at; (at = text.find(mark)) != std::wstring::npos;)
            text.replace(at, mark.size(), sid);
    }
    return text;
}

TEST(ResidentAccessList, OnlyTheLogonSidAndSystemAtMediumOrAbove)
{
    orv::TokenFacts facts;
    ASSERT_EQ(orv::ReadProcessTokenFacts(GetCurrentProcess(), facts), nullptr);
    ASSERT_FALSE(facts.logonSid.empty());
    const Case cases[] = {
        {"the resident's own list", L"D:P(A;;0x0012019f;;;<logon>)(A;;GA;;;SY)", nullptr},
        {"with an explicit medium label", L"D:P(A;;0x0012019f;;;<logon>)(A;;GA;;;SY)S:(ML;;NW;;;ME)",
         nullptr},
        // Under Wine a pipe made with default security has no list; on Windows it would have the
        // default list, whose entries for administrators and others fail as well.
        {"default security", L"", "no access list at all"},
        {"an empty list", L"D:P", "allows nobody"},
        {"Everyone allowed", L"D:P(A;;GA;;;WD)(A;;GA;;;SY)", "allows S-1-1-0"},
        {"the user instead of the logon", L"D:P(A;;GA;;;<user>)(A;;GA;;;SY)",
         "neither the resident's logon SID"},
        {"a low label", L"D:P(A;;0x0012019f;;;<logon>)(A;;GA;;;SY)S:(ML;;NW;;;LW)", "below medium"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!test.sddl.empty())
        {
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
                Filled(test.sddl, facts).c_str(), SDDL_REVISION_1, &descriptor, nullptr));
        }
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
        std::wstring name = L"\\\\.\\pipe\\orv-access-test-" + std::to_wstring(GetCurrentProcessId());
        HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                                         descriptor ? &attributes : nullptr);
        LocalFree(descriptor);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        HANDLE client =
            CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        conformance::AccessVerdict verdict = conformance::JudgeAccessList(client, facts.logonSid);
        CloseHandle(client);
        CloseHandle(server);
        if (!test.fault)
            EXPECT_TRUE(verdict.faults.empty()) << verdict.sddl << ": " << verdict.faults.front();
        else
        {
            ASSERT_EQ(verdict.faults.size(), 1u) << verdict.sddl;
            EXPECT_NE(verdict.faults.front().find(test.fault), std::string::npos) << verdict.faults.front();
        }
    }
}

} // namespace
