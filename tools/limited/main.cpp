// orv_limited <program> [arguments...]: runs the program with this process's linked limited token
// when this process is elevated (under Wine every process is), otherwise as it is; the program shares
// the standard handles and its exit code is this one's. Tests run hosts through it so that the
// library treats them as a user's ordinary programs.
#include "base/raii.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{

// The caller's own command line after the first word, quoting kept as typed.
std::wstring Rest(const wchar_t* line)
{
    bool quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
    {
        if (*line == L'"')
            quoted = !quoted;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

bool Elevated(HANDLE token)
{
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated;
}

// A primary limited token, or none when this process is not elevated.
orv::UniqueHandle LimitedToken()
{
    orv::UniqueHandle own;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, own.put()) ||
        !Elevated(own.get()))
        return {};
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    if (!GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof linked, &size))
        return {};
    orv::UniqueHandle linkedToken(linked.LinkedToken);
    orv::UniqueHandle primary;
    if (!DuplicateTokenEx(linkedToken.get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                          primary.put()))
        return {};
    return primary;
}

} // namespace

int main(int argc, char**)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: orv_limited <program> [arguments...]\n");
        return 2;
    }
    std::wstring commandLine = Rest(GetCommandLineW());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The program dies with this process (a test runner's time-out ends only this one). Its own
    // children stay out of the job: the file managers it starts end by their own watchdogs, and
    // process creation inside a job is one more thing that can fail under Wine.
    orv::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (job)
        SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    PROCESS_INFORMATION info = {};
    orv::UniqueHandle token = LimitedToken();
    // Under a loaded machine Wine now and then fails a start with ERROR_INTERNAL_ERROR (the new
    // process died in its start-up, before any of its code ran): such a start is tried again.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt)
    {
        if (attempt > 0)
        {
            if (GetLastError() != ERROR_INTERNAL_ERROR)
                break;
            fprintf(stderr, "orv_limited: start failed with error 1359, trying again\n");
            Sleep(200);
        }
        started = token ? CreateProcessAsUserW(token.get(), nullptr, commandLine.data(), nullptr, nullptr,
                                               TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &info)
                        : CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                         CREATE_SUSPENDED, nullptr, nullptr, &startup, &info);
    }
    if (!started)
    {
        fprintf(stderr, "orv_limited: cannot start %ls (error %lu)\n", commandLine.c_str(), GetLastError());
        return 2;
    }
    orv::UniqueHandle process(info.hProcess);
    orv::UniqueHandle thread(info.hThread);
    if (job)
        AssignProcessToJobObject(job.get(), process.get());
    ResumeThread(thread.get());
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    return int(code);
}
