#include "log_file.h"

#include "base/log.h"
#include "text/path_text.h"

#include <string_view>

namespace orvpick
{

namespace
{

// The version line, prefix and program name included, fits in this many bytes.
constexpr DWORD kFirstLineBytes = 4096;

std::wstring FinalPath(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        DWORD units =
            GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
        if (units == 0)
            return {};
        if (units < path.size())
        {
            path.resize(units);
            return path;
        }
        path.resize(units);
    }
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// Opened with FILE_FLAG_OPEN_REPARSE_POINT, a link of the system is open itself and shows as a reparse
// point. Wine shows a unix link as a plain file and opens its target, whose own path differs then from
// the folder's path and the name.
bool IsLink(HANDLE file, const std::wstring& path)
{
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    std::wstring final = FinalPath(file);
    orv::UniqueFile folder(CreateFileW(orv::DirectoryOf(path).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring expected = folder ? FinalPath(folder.get()) : std::wstring();
    // Unknown counts as a link: the file then stays.
    if (final.empty() || expected.empty())
        return true;
    if (expected.back() != L'\\')
        expected += L'\\';
    return !SamePath(final, expected + orv::FileNameOf(path));
}

bool HoldsOnlyLog(HANDLE file)
{
    char bytes[kFirstLineBytes];
    DWORD read = 0;
    if (!ReadFile(file, bytes, sizeof bytes, &read, nullptr))
        return false;
    return read == 0 || orv::IsFirstLogLine(std::string_view(bytes, read));
}

} // namespace

LogFile OpenLogFile(const std::wstring& path, LogFileUse use)
{
    LogFile log;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        log.error = GetLastError();
        log.missing = log.error == ERROR_FILE_NOT_FOUND || log.error == ERROR_PATH_NOT_FOUND;
        return log;
    }
    log.folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (log.folder)
        return log;
    DWORD access = FILE_READ_DATA | FILE_READ_ATTRIBUTES | (use == LogFileUse::Remove ? DELETE : 0);
    DWORD flags = use == LogFileUse::Take ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    log.file.reset(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, flags, nullptr));
    if (!log.file)
    {
        log.error = GetLastError();
        return log;
    }
    log.onDisk = GetFileType(log.file.get()) == FILE_TYPE_DISK;
    if (!log.onDisk)
        return log;
    log.link = use != LogFileUse::Take && IsLink(log.file.get(), path);
    log.orvpickers = !log.link && HoldsOnlyLog(log.file.get());
    return log;
}

std::wstring WhyNotRemoved(const LogFile& log)
{
    if (log.folder)
        return L"\"Log\" named a folder, not a log file";
    if (!log.onDisk)
        return L"not a file on a disk";
    if (log.link)
        return L"a link, and reset removes neither a link nor what it points to";
    if (!log.orvpickers)
        return L"not orvpicker's log (it is not empty, and its first line is not orvpicker's version line)";
    return {};
}

} // namespace orvpick
