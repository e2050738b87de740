// Log path resolution and line writing. The path is read once per process; every line opens, appends
// and closes the file so that a line survives a host that dies right after it. Each line starts with
// its local time, process id and program, so that a file shared by several programs reads by itself.
#include "base/log.h"

#include "base/module_path.h"
#include "base/user_registry.h"
#include "text/path_text.h"
#include "text/utf.h"
#include "base/elevation.h"
#include "base/raii.h"

#include "orvpicker_version.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace orv
{
namespace
{

constexpr DWORD kLogPathUnits = 260;
constexpr int kLineBytes = 1024;
// A file name of 255 UTF-16 units takes at most 765 bytes of UTF-8.
constexpr size_t kProgramBytes = 768;
// "YYYY-MM-DD HH:MM:SS.mmm [4294967295] " and ": " around the program's name.
constexpr size_t kPrefixBytes = 24 + 13 + kProgramBytes + 2;

// Empty text: logging off. Written only inside the one-time initialisation, as is ProgramName.
wchar_t LogPath[kLogPathUnits] = {1};
INIT_ONCE LogPathOnce = INIT_ONCE_STATIC_INIT;
char ProgramName[kProgramBytes] = "";

// Set by the line that writes the version line before itself, the first one of the process.
std::atomic<bool> VersionLineWritten{false};
// How the version line starts, in every version; the settings command knows a log file by it.
constexpr char kVersionLineStart[] = "orvpicker ";

void RecordProgramName()
{
    std::string name = LoggableText(ToUtf8(FileNameOf(ModulePath(nullptr))));
    if (name.size() >= kProgramBytes)
        name.resize(kProgramBytes - 1);
    memcpy(ProgramName, name.c_str(), name.size() + 1);
}

BOOL CALLBACK ResolveLogPath(PINIT_ONCE, PVOID, PVOID*) noexcept
{
    LogPath[0] = L'\0';
    try
    {
        LogTarget target = ConfiguredLogTarget(IsElevatedProcess());
        if (target.path.size() < kLogPathUnits)
            wcscpy(LogPath, target.path.c_str());
        if (LogPath[0] != L'\0')
            RecordProgramName();
    }
    catch (...)
    {
        // No memory for the path: logging stays off (or the lines name no program).
    }
    return TRUE;
}

// Writes the prefix of a line made now into out (kPrefixBytes); returns its length.
size_t FormatPrefix(char* out) noexcept
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    int written = snprintf(out, kPrefixBytes, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] %s: ", now.wYear,
                           now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                           static_cast<unsigned long>(GetCurrentProcessId()), ProgramName);
    return written > 0 ? strnlen(out, kPrefixBytes - 1) : 0;
}

// Set when a wait for the gate has timed out. Lines then take the gate only if it is free at once, until
// they find it free again: a writer stuck in another process costs this one a single wait in all, not
// one per line.
std::atomic<bool> GateBypassed{false};

const wchar_t kGateName[] = L"Local\\orvpicker-log";
std::atomic<const wchar_t*> GateName{kGateName};

// Wine appends by seeking to the end and then writing, so two processes can overwrite each other's
// lines; a session-wide mutex orders the writers there. The wait is bounded: a writer stuck in
// another process never holds up the host, it only risks a line lost to that race.
class LogWriterGate
{
  public:
    LogWriterGate() noexcept : mutex_(CreateMutexW(nullptr, FALSE, GateName.load()))
    {
        if (!mutex_)
            return;
        bool bypassed = GateBypassed.load();
        DWORD waited = WaitForSingleObject(mutex_.get(), bypassed ? 0 : kGateWaitMs);
        owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (owned_ && bypassed)
            GateBypassed = false;
        else if (waited == WAIT_TIMEOUT && !bypassed)
            timedOut_ = !GateBypassed.exchange(true);
    }
    ~LogWriterGate()
    {
        if (owned_)
            ReleaseMutex(mutex_.get());
    }
    LogWriterGate(const LogWriterGate&) = delete;
    LogWriterGate& operator=(const LogWriterGate&) = delete;

    // This line's wait is the one that timed out: the log says so before the line.
    bool timedOut() const { return timedOut_; }

  private:
    static constexpr DWORD kGateWaitMs = 1000;
    UniqueHandle mutex_;
    bool owned_ = false;
    bool timedOut_ = false;
};

// Only a disk file takes a line at once: a pipe, FIFO, console or device may stop taking bytes and
// hold the host inside WriteFile for ever.
UniqueFile OpenLogTarget(const wchar_t* path) noexcept
{
    UniqueFile file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, 0, nullptr));
    if (file && GetFileType(file.get()) != FILE_TYPE_DISK)
        file.reset();
    return file;
}

void WriteWhole(HANDLE file, const char* bytes, size_t length) noexcept
{
    DWORD done = 0;
    WriteFile(file, bytes, DWORD(length), &done, nullptr);
}

// A line of the log's own (text, then tail) under the prefix of the line it comes with, in one write
// as every line.
void WriteOwnLine(HANDLE file, const char* prefix, size_t prefixLength, const char* text,
                  const char* tail = "") noexcept
{
    char line[kPrefixBytes + 128 + kProgramBytes];
    memcpy(line, prefix, prefixLength);
    size_t room = sizeof line - prefixLength - 2;
    snprintf(line + prefixLength, room, "%s%s", text, tail);
    size_t length = prefixLength + strnlen(line + prefixLength, room - 1);
    line[length] = '\r';
    line[length + 1] = '\n';
    WriteWhole(file, line, length + 2);
}

} // namespace

void WriteLog(const char* format, ...) noexcept
{
    // A concurrent first line waits here instead of reading a half-written path.
    InitOnceExecuteOnce(&LogPathOnce, ResolveLogPath, nullptr, nullptr);
    if (LogPath[0] == L'\0')
        return;

    // The prefix, then the formatted text cut as if it stood alone.
    char line[kPrefixBytes + kLineBytes + 2];
    size_t prefix = FormatPrefix(line);
    char* text = line + prefix;
    va_list args;
    va_start(args, format);
    int written = vsnprintf(text, kLineBytes, format, args);
    va_end(args);
    // The CRT may leave an overlong result unterminated; the cut is always 1023 bytes.
    text[kLineBytes - 1] = '\0';
    size_t length =
        (written >= 0 && written < kLineBytes - 1) ? size_t(written) : strnlen(text, kLineBytes - 1);
    text[length] = '\r';
    text[length + 1] = '\n';

    LogWriterGate gate;
    UniqueFile file = OpenLogTarget(LogPath);
    if (!file)
        return;
    if (!VersionLineWritten.exchange(true))
    {
        char version[128];
        snprintf(version, sizeof version, "%s%s (%u-bit) in ", kVersionLineStart, ORVPICKER_VERSION_TEXT,
                 unsigned(sizeof(void*) * 8));
        WriteOwnLine(file.get(), line, prefix, version, ProgramName);
    }
    if (gate.timedOut())
        WriteOwnLine(file.get(), line, prefix, "log gate busy: writing without it until it is free");
    // One write for the line and its ending: lines of processes sharing the file never interleave.
    WriteWhole(file.get(), line, prefix + length + 2);
}

bool IsFirstLogLine(std::string_view text)
{
    std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    // The prefix as FormatPrefix writes it, 'd' for a digit.
    constexpr std::string_view kTime = "dddd-dd-dd dd:dd:dd.ddd [";
    if (line.size() < kTime.size())
        return false;
    for (size_t at = 0; at < kTime.size(); ++at)
    {
        bool digit = line[at] >= '0' && line[at] <= '9';
        if (kTime[at] == 'd' ? !digit : line[at] != kTime[at])
            return false;
    }
    size_t pidEnd = line.find_first_not_of("0123456789", kTime.size());
    if (pidEnd == kTime.size() || pidEnd == std::string_view::npos || line.substr(pidEnd, 2) != "] ")
        return false;
    // No file name holds a colon, so the program's name ends at the first ": ".
    size_t programEnd = line.find(": ", pidEnd + 2);
    if (programEnd == std::string_view::npos)
        return false;
    std::string_view rest = line.substr(programEnd + 2);
    constexpr std::string_view kStart = kVersionLineStart;
    if (rest.substr(0, kStart.size()) != kStart)
        return false;
    rest.remove_prefix(kStart.size());
    size_t versionEnd = rest.find(' ');
    return versionEnd != 0 && versionEnd != std::string_view::npos && rest.substr(versionEnd, 2) == " (" &&
           rest.find(')', versionEnd + 2) != std::string_view::npos;
}

bool IsUsableLogTarget(const std::wstring& path)
{
    return path.size() < kLogPathUnits && bool(OpenLogTarget(path.c_str()));
}

LogTarget ConfiguredLogTarget(bool elevated)
{
    // Both sources are the user's to write: an elevated host would append wherever they point.
    if (elevated)
        return {};
    wchar_t path[kLogPathUnits];
    DWORD units = GetEnvironmentVariableW(L"ORVPICK_LOG", path, kLogPathUnits);
    if (units > 0 && units < kLogPathUnits)
        return {std::wstring(path, units), "ORVPICK_LOG"};
    if (!ReadUserRegistryText(kSettingsKey, L"Log", path, kLogPathUnits) || path[0] == L'\0')
        return {};
    return {path, "Log"};
}

std::string LoggableText(const std::string& text)
{
    std::string loggable = text.substr(0, text.find('\0'));
    for (char& c : loggable)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return loggable;
}

std::string DurationText(unsigned long long ms)
{
    if (ms >= 1000 && ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

std::string GuidToText(const GUID& guid)
{
    wchar_t text[64];
    int units = StringFromGUID2(guid, text, 64);
    if (units <= 1)
        return {};
    return ToUtf8(std::wstring_view(text, size_t(units - 1)));
}

void ResetLogForTesting() noexcept
{
    InitOnceInitialize(&LogPathOnce);
    LogPath[0] = 1;
    ProgramName[0] = '\0';
    GateBypassed = false;
    VersionLineWritten = false;
}

void UseLogGateForTesting(const wchar_t* name) noexcept
{
    GateName = name ? name : kGateName;
}

} // namespace orv
