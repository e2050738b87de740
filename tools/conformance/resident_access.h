// The access list of a resident's pipe, judged against what a resident must set: a protected list
// that allows the logon SID of the resident's session and SYSTEM and no one else, and no mandatory
// label below medium.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace conformance
{

struct AccessVerdict
{
    // The descriptor as read, in SDDL, for the report.
    std::string sddl;
    // Empty when the list is as required.
    std::vector<std::string> faults;
};

// Reads the pipe's list and label through a handle opened with READ_CONTROL (GENERIC_READ holds it).
AccessVerdict JudgeAccessList(HANDLE pipe, const std::wstring& logonSid);

} // namespace conformance
