// The user's choices (ORVPICK_EXE, "Exe") count only for a host that is not elevated, and only as
// absolute paths that exist: a relative one would resolve against whatever folder the host is in.
#include "peer/candidates.h"

#include "base/elevation.h"
#include "base/module_path.h"
#include "base/module_state.h"
#include "base/user_registry.h"
#include "shell/wow64_paths.h"
#include "text/path_text.h"

#include <utility>
#include <vector>

namespace orv
{

namespace
{

constexpr DWORD kExeUnits = 260;

FileManagerCandidate JudgeCandidate(const char* source, std::wstring path)
{
    CandidateVerdict verdict = CandidateVerdict::Chosen;
    if (path.empty())
        verdict = CandidateVerdict::NotSet;
    else if (!IsAbsolutePath(path))
        verdict = CandidateVerdict::NotAbsolute;
    FileManagerCandidate candidate{source, std::move(path), verdict};
    if (verdict == CandidateVerdict::Chosen &&
        GetFileAttributesW(candidate.HostPath().c_str()) == INVALID_FILE_ATTRIBUTES)
        candidate.verdict = CandidateVerdict::Missing;
    return candidate;
}

} // namespace

std::wstring FileManagerCandidate::HostPath() const
{
    return HostViewOf(path);
}

std::wstring ReadEnvironment(const wchar_t* name, DWORD units, bool* tooLong)
{
    // A value that does not fit makes the call return the size it needs, which is not a length.
    std::vector<wchar_t> buffer(units);
    DWORD length = GetEnvironmentVariableW(name, buffer.data(), units);
    if (tooLong)
        *tooLong = length >= units;
    if (length == 0 || length >= units)
        return {};
    return std::wstring(buffer.data(), length);
}

std::wstring DefaultFileManagerPath(std::wstring_view modulePath)
{
    return DirectoryOf(modulePath) + L"\\orv.exe";
}

std::vector<FileManagerCandidate> FileManagerCandidates(bool elevated, std::wstring_view modulePath)
{
    std::vector<FileManagerCandidate> candidates;
    bool tooLong = false;
    std::wstring fromEnvironment = ReadEnvironment(L"ORVPICK_EXE", kExeUnits, &tooLong);
    // An elevated host starts only the file manager installed beside the library, and does not so
    // much as look at the user's paths (a UNC path would reach out to another machine).
    if (elevated)
    {
        candidates.push_back({"ORVPICK_EXE", fromEnvironment, CandidateVerdict::IgnoredElevated});
        candidates.push_back(
            {"Exe", ReadUserRegistryText(kSettingsKey, L"Exe"), CandidateVerdict::IgnoredElevated});
        for (FileManagerCandidate& candidate : candidates)
        {
            if (candidate.path.empty())
                candidate.verdict = CandidateVerdict::NotSet;
        }
        if (tooLong)
            candidates.front().verdict = CandidateVerdict::IgnoredElevated;
    }
    else
    {
        candidates.push_back(JudgeCandidate("ORVPICK_EXE", std::move(fromEnvironment)));
        if (tooLong)
            candidates.back().verdict = CandidateVerdict::TooLong;
        if (candidates.back().verdict == CandidateVerdict::Chosen)
            return candidates;
        candidates.push_back(JudgeCandidate("Exe", ReadUserRegistryText(kSettingsKey, L"Exe")));
        if (candidates.back().verdict == CandidateVerdict::Chosen)
            return candidates;
    }
    candidates.push_back(JudgeCandidate(
        "beside the library", modulePath.empty() ? std::wstring() : DefaultFileManagerPath(modulePath)));
    return candidates;
}

const char* CandidateVerdictText(CandidateVerdict verdict)
{
    switch (verdict)
    {
    case CandidateVerdict::Chosen:
        return "chosen";
    case CandidateVerdict::NotSet:
        return "not set";
    case CandidateVerdict::TooLong:
        return "too long";
    case CandidateVerdict::NotAbsolute:
        return "not an absolute path";
    case CandidateVerdict::Missing:
        return "does not exist";
    case CandidateVerdict::IgnoredElevated:
        return "ignored in an elevated program";
    }
    return "?";
}

std::wstring LibraryPath()
{
    // The default candidate has always been bounded by MAX_PATH: a longer library path gives none.
    std::wstring path = ModulePath(ModuleInstance);
    if (path.size() >= MAX_PATH)
        return {};
    return path;
}

std::wstring FindFileManager()
{
    std::vector<FileManagerCandidate> candidates = FileManagerCandidates(IsElevatedProcess(), LibraryPath());
    if (candidates.back().verdict != CandidateVerdict::Chosen)
        return {};
    return candidates.back().HostPath();
}

} // namespace orv
