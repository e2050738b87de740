// Finding the file manager, starting it in picker mode on a private pipe, and waiting for it to
// connect.
#pragma once

#include "wire/pipe_channel.h"
#include "base/raii.h"

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv
{

// Incremented once per run that found an executable; the new value names the run's pipe.
extern volatile LONG PickerRunCounter;

inline constexpr DWORD kConnectLimitMs = 15000;
inline constexpr DWORD kConnectPollMs = 200;
// Our outgoing buffer holds a large control batch whole, so its one write is taken at once; under
// Wine each piece that has to wait for the peer costs a round of server calls. Incoming stays small.
inline constexpr DWORD kPipeOutBytes = 1 << 20;
inline constexpr DWORD kPipeInBytes = 65536;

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
    std::wstring path;
    CandidateVerdict verdict;
};

// The candidates in the order a launch tries them, up to and including the chosen one, each with its
// verdict: what a host of that token whose library is at modulePath (empty: unknown) would start.
std::vector<FileManagerCandidate> FileManagerCandidates(bool elevated, std::wstring_view modulePath);

// A few words for the verdict, as the log and the settings command print it.
const char* CandidateVerdictText(CandidateVerdict verdict);

// This library's own file, or an empty text when its path does not fit MAX_PATH.
std::wstring LibraryPath();

// The executable to start, or an empty text. Only absolute paths that exist are candidates.
std::wstring FindFileManager();

// The default candidate for a library at modulePath: orv.exe in the same folder.
std::wstring DefaultFileManagerPath(std::wstring_view modulePath);

// A drive path (X:\ or X:/) or a UNC path; anything else would resolve against the current folder.
bool IsAbsolutePath(std::wstring_view path);

std::wstring FormatPipeName(DWORD processId, DWORD ticks, LONG run);

// The quoted executable, --picker and the pipe name, then ORVPICK_EXTRA when it is set and fits.
std::wstring BuildCommandLine(std::wstring_view exePath, std::wstring_view pipeName);

// A private pipe for one run, named with the run counter's next value, so that no two runs (nor a
// hand-off that did not serve and the start that follows it) share a name. Invalid on failure.
UniqueFile CreatePrivatePipe(std::wstring& name);

// Another process of this user could have opened the pipe by its name before the file manager did.
bool ClientIs(HANDLE pipe, DWORD processId);

// Points where tests step in; a default-constructed value is the production launch.
struct LaunchSeams
{
    DWORD connectLimitMs = kConnectLimitMs;
    // Runs after the process started and before the library starts waiting for its connection.
    std::function<void(HANDLE pipe, const std::wstring& pipeName, HANDLE process)> beforeConnect;
    // Stands in for the connect wait's WaitForMultipleObjects when set.
    std::function<DWORD(DWORD count, const HANDLE* handles, DWORD milliseconds)> connectWait;
    // Hears the Windows error when CreateProcessW fails.
    std::function<void(DWORD error)> startFailed;
};

// Starts the file manager and waits for it to connect. On S_OK the channel holds the connected pipe
// and process the started process; on E_FAIL nothing is left open and a started process is ended.
HRESULT LaunchFileManager(PipeChannel& channel, UniqueHandle& process) noexcept;
HRESULT LaunchFileManager(PipeChannel& channel, UniqueHandle& process, const LaunchSeams& seams) noexcept;

} // namespace orv
