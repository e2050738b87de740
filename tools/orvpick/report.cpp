// report [FILE]: one text file that a user can attach to a report of a problem: the system, what
// status says, and the log's last lines, the only content of any file in it. The user's profile
// folder is written as %USERPROFILE% throughout.
#include "commands.h"
#include "log_file.h"
#include "machine.h"
#include "output.h"
#include "registration.h"
#include "report.h"
#include "usage.h"

#include "base/elevation.h"
#include "base/log.h"
#include "base/raii.h"
#include "peer/candidates.h"
#include "text/utf.h"
#include "orvpicker_version.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace orvpick
{

namespace
{

constexpr size_t kLogLines = 200;
// 200 of the longest lines the log writes fit well within it.
constexpr DWORD kTailBytes = 1 << 20;
constexpr wchar_t kProfileVariable[] = L"%USERPROFILE%";

using PathCall = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);

std::wstring CallForPath(PathCall call, const std::wstring& path)
{
    std::wstring out(MAX_PATH, L'\0');
    for (int tries = 0; tries < 3; ++tries)
    {
        DWORD units = call(path.c_str(), out.data(), DWORD(out.size()));
        if (units == 0)
            return {};
        if (units < out.size())
        {
            out.resize(units);
            return out;
        }
        out.resize(units);
    }
    return {};
}

std::wstring Upper(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(text.data(), DWORD(text.size()));
    return text;
}

bool WordUnit(wchar_t unit)
{
    return IsCharAlphaNumericW(unit);
}

std::wstring LocalTime(const wchar_t* format)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[64];
    swprintf(text, 64, format, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    return text;
}

std::wstring WindowsVersion()
{
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // RtlGetVersion tells the truth where GetVersionEx answers by the program's manifest.
    auto query = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                       : nullptr;
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!query || query(&version) != 0)
        return L"unknown";
    return std::to_wstring(version.dwMajorVersion) + L"." + std::to_wstring(version.dwMinorVersion) + L"." +
           std::to_wstring(version.dwBuildNumber);
}

std::wstring WineVersion()
{
    using WineGetVersionFunction = const char*(CDECL*)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto query = ntdll ? reinterpret_cast<WineGetVersionFunction>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
                       : nullptr;
    if (!query)
        return L"no";
    const char* version = query();
    return L"yes, Wine " + (version ? orv::ToUtf16(version) : std::wstring(L"of an unknown version"));
}

// The log's last lines, the whole of the last kTailBytes when they hold fewer; a line being written
// counts as it stands.
std::vector<std::string> LastLines(HANDLE file, DWORD& error)
{
    LARGE_INTEGER size = {};
    error = ERROR_SUCCESS;
    if (!GetFileSizeEx(file, &size))
    {
        error = GetLastError();
        return {};
    }
    LONGLONG start = std::max<LONGLONG>(0, size.QuadPart - kTailBytes);
    std::string bytes(size_t(size.QuadPart - start), '\0');
    LARGE_INTEGER at = {};
    at.QuadPart = start;
    DWORD read = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr))
    {
        error = GetLastError();
        return {};
    }
    bytes.resize(read);
    std::deque<std::string> lines;
    size_t begin = 0;
    if (start > 0)
        begin = bytes.find('\n') == std::string::npos ? bytes.size() : bytes.find('\n') + 1;
    while (begin < bytes.size())
    {
        size_t end = bytes.find('\n', begin);
        std::string line = bytes.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (lines.size() > kLogLines)
            lines.pop_front();
        begin = end == std::string::npos ? bytes.size() : end + 1;
    }
    return {lines.begin(), lines.end()};
}

void AddLog(std::wstring& report, bool elevated)
{
    orv::LogTarget target = orv::ConfiguredLogTarget(elevated);
    const std::wstring turnOn = L"turn it on with \"orvpick log PATH\", repeat what went wrong, then run "
                                L"\"orvpick report\" again";
    if (target.path.empty())
    {
        report += L"Log\r\n  none: " +
                  std::wstring(elevated ? L"an elevated program writes no log" : L"\"Log\" is not set") +
                  L"; " + turnOn + L"\r\n";
        return;
    }
    std::wstring from = target.path + L" (from " + orv::ToUtf16(target.source) + L")";
    LogFile log = OpenLogFile(target.path, LogFileUse::Take);
    const std::wstring notYet = L"no program has written a line to " + from +
                                L" yet; repeat what went wrong, then run \"orvpick report\" again";
    std::wstring why;
    if (log.missing)
        why = notYet;
    else if (log.error != ERROR_SUCCESS)
        why = from + L" cannot be read (error " + std::to_wstring(log.error) + L")";
    else if (log.folder || !log.onDisk)
        why = from + L" is not a file on a disk, so no line was written";
    else if (!log.orvpickers)
        why = L"left out: " + from +
              L" is not orvpicker's log (its first line is not orvpicker's version line)";
    DWORD error = ERROR_SUCCESS;
    std::vector<std::string> lines;
    if (why.empty())
    {
        lines = LastLines(log.file.get(), error);
        if (error != ERROR_SUCCESS)
            why = from + L" cannot be read (error " + std::to_wstring(error) + L")";
        else if (lines.empty())
            why = notYet;
    }
    if (!why.empty())
    {
        report += L"Log\r\n  none: " + why + L"\r\n";
        return;
    }
    report += L"Log: the last " + std::to_wstring(lines.size()) + L" lines of " + from +
              L"; they hold the paths that programs showed and picked\r\n";
    for (const std::string& line : lines)
        report += L"  " + orv::ToUtf16(line) + L"\r\n";
}

bool WriteWhole(HANDLE file, const std::string& bytes, DWORD& error)
{
    DWORD written = 0;
    if (WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size())
        return true;
    error = GetLastError();
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    return false;
}

// Named by the time it was made; a report of the same second gets "-2" and so on.
orv::UniqueFile CreateInTemp(std::wstring& path, DWORD& error)
{
    std::wstring temp = CallForPath([](LPCWSTR, LPWSTR out, DWORD units) { return GetTempPathW(units, out); },
                                    std::wstring());
    if (temp.empty())
    {
        error = GetLastError();
        return orv::UniqueFile();
    }
    std::wstring stem = temp + LocalTime(L"orvpicker-report-%04u%02u%02u-%02u%02u%02u");
    for (int attempt = 1; attempt <= 9; ++attempt)
    {
        path = stem + (attempt == 1 ? L"" : L"-" + std::to_wstring(attempt)) + L".txt";
        orv::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        error = file ? ERROR_SUCCESS : GetLastError();
        if (file || error != ERROR_FILE_EXISTS)
            return file;
    }
    return orv::UniqueFile();
}

} // namespace

std::vector<std::wstring> ProfileForms()
{
    std::vector<std::wstring> bases;
    if (std::wstring variable = orv::ReadEnvironment(L"USERPROFILE", 32768); !variable.empty())
        bases.push_back(variable);
    orv::UniqueTaskMem<wchar_t> known;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, known.put())))
        bases.push_back(known.get());
    // Wine names the profile folder after the user whatever the variable says.
    wchar_t user[257];
    DWORD units = 257;
    if (UnderWine() && GetUserNameW(user, &units) && units > 1)
        bases.push_back(L"C:\\users\\" + std::wstring(user, units - 1));
    std::vector<std::wstring> forms;
    for (const std::wstring& base : bases)
    {
        forms.push_back(base);
        forms.push_back(CallForPath(GetShortPathNameW, base));
        forms.push_back(CallForPath(GetLongPathNameW, base));
    }
    for (std::wstring& form : forms)
    {
        while (!form.empty() && (form.back() == L'\\' || form.back() == L'/'))
            form.pop_back();
        form = Upper(form);
    }
    // A drive's root is no profile to hide: it would take every path on the drive.
    std::erase_if(forms, [](const std::wstring& form) { return form.size() <= 3; });
    std::sort(forms.begin(), forms.end(), [](const std::wstring& a, const std::wstring& b) {
        return a.size() > b.size() || (a.size() == b.size() && a < b);
    });
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

std::wstring HideProfile(const std::wstring& text, const std::vector<std::wstring>& forms)
{
    std::wstring out = text;
    for (const std::wstring& form : forms)
    {
        std::wstring upper = Upper(out);
        std::wstring next;
        size_t done = 0;
        for (size_t at = upper.find(form); at != std::wstring::npos; at = upper.find(form, at + 1))
        {
            size_t end = at + form.size();
            // Only the whole folder: C:\Users\bob is not in C:\Users\bobby.
            if (at < done || (at > 0 && WordUnit(out[at - 1])) || (end < out.size() && WordUnit(out[end])))
                continue;
            next.append(out, done, at - done).append(kProfileVariable);
            done = end;
        }
        next.append(out, done, std::wstring::npos);
        out = std::move(next);
    }
    return out;
}

int Report(const Arguments& arguments)
{
    if (arguments.size() > 1)
        return BadUsage(L"report");
    bool elevated = orv::IsElevatedProcess();
    std::wstring report = L"orvpicker problem report\r\n";
    report += L"Made by orvpick " ORVPICKER_VERSION_WIDE L" on " +
              LocalTime(L"%04u-%02u-%02u %02u:%02u:%02u") +
              L" (local time). The user's profile folder is written as %USERPROFILE%. The log's lines at "
              L"the end hold the paths that programs showed and picked: read them before you send this "
              L"file.\r\n";
    report += L"Windows\r\n  version:      " + WindowsVersion() + L"\r\n  machine:      " +
              NativeMachineName() + L"\r\n  under Wine:   " + WineVersion() + L"\r\n";
    std::wstring status;
    {
        CapturedOutput capture(status);
        Status({});
    }
    report += L"Status (what \"orvpick status\" says)\r\n";
    for (size_t begin = 0; begin < status.size();)
    {
        size_t end = status.find(L"\r\n", begin);
        report += L"  " + status.substr(begin, end - begin) + L"\r\n";
        begin = end == std::wstring::npos ? status.size() : end + 2;
    }
    AddLog(report, elevated);
    std::string bytes = orv::ToUtf8(HideProfile(report, ProfileForms()));

    std::wstring path;
    DWORD error = ERROR_SUCCESS;
    orv::UniqueFile file;
    if (arguments.empty())
    {
        file = CreateInTemp(path, error);
    }
    else
    {
        path = FullPath(arguments[0]);
        if (path.empty())
            return Fail(kBadUsage, L"report: " + Quoted(arguments[0]) + L" is not a file's path");
        file.reset(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        error = file ? ERROR_SUCCESS : GetLastError();
    }
    if (!file || !WriteWhole(file.get(), bytes, error))
        return Fail(kFailed, L"report: cannot write " + (path.empty() ? std::wstring(L"the report") : path) +
                                 L" (error " + std::to_wstring(error) + L")");
    Print(L"wrote the report to " + path);
    Print(L"its log lines hold the paths that programs showed and picked (the profile folder is written as "
          L"%USERPROFILE%): read it before you send it");
    return kDone;
}

} // namespace orvpick
