// Which file manager a host of this token would start: the candidates in their order, each with its
// verdict. Launch, the resident's trust decision and the settings command ask the same functions.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace orv
{

// Why a candidate for the file manager was taken or passed over.
enum class CandidateVerdict
{
    Chosen,
    NotSet,          // absent, empty, or not a text that fits
    TooLong,         // the variable does not fit its buffer
    NotAbsolute,     // it would resolve against the host's current folder
    Missing,         // nothing exists at that path
    IgnoredElevated, // an elevated host starts only orv.exe beside the library
};

struct FileManagerCandidate
{
    const char* source; // "ORVPICK_EXE", "Exe", "beside the library"
    std::wstring path;  // as it was set, in the 64-bit file manager's view
    CandidateVerdict verdict;

    // How this host names the file: a 32-bit host reaches System32's files through Sysnative.
    std::wstring HostPath() const;
};

// The candidates in the order a launch tries them, up to and including the chosen one, each with its
// verdict: what a host of that token whose library is at modulePath (empty: unknown) would start.
std::vector<FileManagerCandidate> FileManagerCandidates(bool elevated, std::wstring_view modulePath);

// A few words for the verdict, as the log and the settings command print it.
const char* CandidateVerdictText(CandidateVerdict verdict);

// This library's own file, or an empty text when its path does not fit MAX_PATH.
std::wstring LibraryPath();

// The executable to start, as this host names it, or an empty text. Only absolute paths that exist
// are candidates.
std::wstring FindFileManager();

// The default candidate for a library at modulePath: orv.exe in the same folder.
std::wstring DefaultFileManagerPath(std::wstring_view modulePath);

// The variable's value when it is set, not empty, and fits in `units` with its terminator; `tooLong`
// (when given) tells a value that does not fit.
std::wstring ReadEnvironment(const wchar_t* name, DWORD units, bool* tooLong = nullptr);

} // namespace orv
