#include "resident_access.h"

#include "base/raii.h"
#include "text/utf.h"

#include <aclapi.h>
#include <sddl.h>

namespace conformance
{
namespace
{

std::string SidText(PSID sid)
{
    orv::UniqueLocalMem<wchar_t> text;
    if (!ConvertSidToStringSidW(sid, text.put()))
        return "(unreadable SID)";
    return orv::ToUtf8(text.get());
}

void JudgeEntries(PACL list, const std::string& logon, std::vector<std::string>& faults)
{
    for (DWORD i = 0; i < list->AceCount; ++i)
    {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry))
        {
            faults.push_back("entry " + std::to_string(i) + " cannot be read");
            continue;
        }
        auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
        {
            faults.push_back("entry " + std::to_string(i) + " is of type " + std::to_string(header->AceType) +
                             ", not an allowing entry for the logon SID or SYSTEM");
            continue;
        }
        std::string sid = SidText(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart);
        if (sid != logon && sid != "S-1-5-18")
            faults.push_back("an entry allows " + sid + ", which is neither the resident's logon SID (" +
                             logon + ") nor SYSTEM");
    }
}

} // namespace

AccessVerdict JudgeAccessList(HANDLE pipe, const std::wstring& logonSid)
{
    AccessVerdict verdict;
    PACL list = nullptr;
    PACL labels = nullptr;
    orv::UniqueLocalMem<void> descriptor;
    DWORD error =
        GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION,
                        nullptr, nullptr, &list, &labels, descriptor.put());
    if (error != ERROR_SUCCESS)
    {
        verdict.faults.push_back("its security cannot be read (error " + std::to_string(error) + ")");
        return verdict;
    }
    orv::UniqueLocalMem<wchar_t> text;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION,
            text.put(), nullptr))
        verdict.sddl = orv::ToUtf8(text.get());
    if (!list)
    {
        verdict.faults.push_back("the pipe has no access list at all: every process of the machine may open "
                                 "it and add instances of its own");
        return verdict;
    }
    if (list->AceCount == 0)
        verdict.faults.push_back(
            "the access list is empty and allows nobody: on Windows no host can open it");
    JudgeEntries(list, orv::ToUtf8(logonSid), verdict.faults);
    for (DWORD i = 0; labels && i < labels->AceCount; ++i)
    {
        void* entry = nullptr;
        if (!GetAce(labels, i, &entry) ||
            static_cast<ACE_HEADER*>(entry)->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE)
            continue;
        PSID sid = &static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(entry)->SidStart;
        DWORD level = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
        if (level < SECURITY_MANDATORY_MEDIUM_RID)
            verdict.faults.push_back("its mandatory label is " + SidText(sid) +
                                     ", below medium: sandboxed processes of low integrity may open it");
    }
    return verdict;
}

} // namespace conformance
