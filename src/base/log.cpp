// Log path resolution and line writing. The path is read once per process; every line opens, appends
// and closes the file so that a line survives a host that dies right after it.
#include "base/log.h"

#include "base/user_registry.h"
#include "text/utf.h"
#include "base/elevation.h"
#include "base/raii.h"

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

// Empty text: logging off. Written only inside the one-time initialisation.
wchar_t LogPath[kLogPathUnits] = {1};
INIT_ONCE LogPathOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK ResolveLogPath(PINIT_ONCE, PVOID, PVOID*) noexcept
{
    LogPath[0] = L'\0';
    try
    {
        LogTarget target = ConfiguredLogTarget(IsElevatedProcess());
        if (target.path.size() < kLogPathUnits)
            wcscpy(LogPath, target.path.c_str());
    }
    catch (...)
    {
        // No memory for the path: logging stays off.
    }
    return TRUE;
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

} // namespace

void WriteLog(const char* format, ...) noexcept
{
    // A concurrent first line waits here instead of reading a half-written path.
    InitOnceExecuteOnce(&LogPathOnce, ResolveLogPath, nullptr, nullptr);
    if (LogPath[0] == L'\0')
        return;

    char line[kLineBytes + 2];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(line, kLineBytes, format, args);
    va_end(args);
    // The CRT may leave an overlong result unterminated; the cut is always 1023 bytes.
    line[kLineBytes - 1] = '\0';
    size_t length = (written >= 0 && written < kLineBytes - 1) ? size_t(written) : strnlen(line, kLineBytes - 1);
    line[length] = '\r';
    line[length + 1] = '\n';

    LogWriterGate gate;
    UniqueFile file = OpenLogTarget(LogPath);
    if (!file)
        return;
    if (gate.timedOut())
    {
        static const char kNotice[] = "log gate busy: writing without it until it is free\r\n";
        WriteWhole(file.get(), kNotice, sizeof kNotice - 1);
    }
    // One write for the line and its ending: lines of processes sharing the file never interleave.
    WriteWhole(file.get(), line, length + 2);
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
    GateBypassed = false;
}

void UseLogGateForTesting(const wchar_t* name) noexcept
{
    GateName = name ? name : kGateName;
}

} // namespace orv
