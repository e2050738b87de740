// Log path resolution and line writing. The path is read once per process; every line opens, appends
// and closes the file so that a line survives a host that dies right after it.
#include "server/log.h"

#include "folders/user_registry.h"
#include "picker/utf.h"
#include "server/elevation.h"
#include "server/raii.h"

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
const wchar_t kSettingsKey[] = L"Software\\orv\\FilePicker";

// Empty text: logging off. Written only inside the one-time initialisation.
wchar_t LogPath[kLogPathUnits] = {1};
INIT_ONCE LogPathOnce = INIT_ONCE_STATIC_INIT;

UniqueFile OpenForAppending(const wchar_t* path)
{
    return UniqueFile(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                                  nullptr));
}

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

// Wine appends by seeking to the end and then writing, so two processes can overwrite each other's
// lines; a session-wide mutex orders the writers there. The wait is bounded: a writer stuck in
// another process never holds up the host, it only risks that one line.
class LogWriterGate
{
  public:
    LogWriterGate() noexcept : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\orvpicker-log"))
    {
        if (mutex_)
        {
            DWORD waited = WaitForSingleObject(mutex_.get(), kGateWaitMs);
            owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        }
    }
    ~LogWriterGate()
    {
        if (owned_)
            ReleaseMutex(mutex_.get());
    }
    LogWriterGate(const LogWriterGate&) = delete;
    LogWriterGate& operator=(const LogWriterGate&) = delete;

  private:
    static constexpr DWORD kGateWaitMs = 1000;
    UniqueHandle mutex_;
    bool owned_ = false;
};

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
    UniqueFile file = OpenForAppending(LogPath);
    if (!file)
        return;
    // One write for the line and its ending: lines of processes sharing the file never interleave.
    DWORD done = 0;
    WriteFile(file.get(), line, DWORD(length + 2), &done, nullptr);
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

bool IsUsableLogTarget(const std::wstring& path)
{
    UniqueFile file = OpenForAppending(path.c_str());
    return file && GetFileType(file.get()) == FILE_TYPE_DISK;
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
}

} // namespace orv
