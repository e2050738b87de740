// Mapping paths between a WOW64 host's view of the Windows folder and the 64-bit file manager's.
#include "shell/wow64_paths.h"

#include <windows.h>

#include <optional>

namespace orv
{

namespace
{

// System32's folders that Windows leaves unredirected: a 32-bit process sees the 64-bit ones there.
constexpr std::wstring_view kNotRedirected[] = {L"catroot",      L"catroot2", L"driverstore",
                                                L"drivers\\etc", L"logfiles", L"spool"};

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool SameText(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() &&
           CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether `path` is `folder` or lies in it; `rest` is then what follows `folder`, from its separator.
bool Within(std::wstring_view path, std::wstring_view folder, std::wstring_view& rest)
{
    if (path.size() < folder.size() || !SameText(path.substr(0, folder.size()), folder))
        return false;
    rest = path.substr(folder.size());
    return rest.empty() || IsSeparator(rest[0]);
}

// For a path in windowsDir\name: the path's own text up to windowsDir's separator, and the rest after
// name.
struct InWindowsFolder
{
    std::wstring_view windows;
    std::wstring_view rest;
};

std::optional<InWindowsFolder> Split(std::wstring_view path, std::wstring_view windowsDir,
                                     std::wstring_view name)
{
    while (!windowsDir.empty() && IsSeparator(windowsDir.back()))
        windowsDir.remove_suffix(1);
    // Windows redirects a `\\?\` path as it does the plain one; the prefix is kept.
    constexpr std::wstring_view kVerbatim = L"\\\\?\\";
    const size_t prefix = path.substr(0, kVerbatim.size()) == kVerbatim ? kVerbatim.size() : 0;
    std::wstring_view below;
    if (windowsDir.empty() || !Within(path.substr(prefix), windowsDir, below) || below.empty())
        return std::nullopt;
    std::wstring_view rest;
    if (!Within(below.substr(1), name, rest))
        return std::nullopt;
    return InWindowsFolder{path.substr(0, prefix + windowsDir.size()), rest};
}

bool NotRedirected(std::wstring_view rest)
{
    for (std::wstring_view folder : kNotRedirected)
    {
        std::wstring_view after;
        if (!rest.empty() && Within(rest.substr(1), folder, after))
            return true;
    }
    return false;
}

std::wstring Joined(const InWindowsFolder& parts, std::wstring_view name)
{
    std::wstring out(parts.windows);
    out += L'\\';
    out += name;
    out += parts.rest;
    return out;
}

// The Windows folder in a 32-bit process on 64-bit Windows; empty in any other process.
const std::wstring& Wow64WindowsDir()
{
    static const std::wstring dir = [] {
        BOOL wow64 = FALSE;
        wchar_t buffer[MAX_PATH];
        if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
            return std::wstring();
        UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
        return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
    }();
    return dir;
}

} // namespace

std::wstring Wow64HostView(std::wstring_view path, std::wstring_view windowsDir)
{
    if (auto parts = Split(path, windowsDir, L"System32"))
        return Joined(*parts, L"Sysnative");
    return std::wstring(path);
}

std::wstring Wow64PickerView(std::wstring_view path, std::wstring_view windowsDir)
{
    if (auto parts = Split(path, windowsDir, L"Sysnative"))
        return Joined(*parts, L"System32");
    if (auto parts = Split(path, windowsDir, L"System32"); parts && !NotRedirected(parts->rest))
        return Joined(*parts, L"SysWOW64");
    return std::wstring(path);
}

std::wstring HostViewOf(std::wstring_view pickerPath)
{
    const std::wstring& windowsDir = Wow64WindowsDir();
    return windowsDir.empty() ? std::wstring(pickerPath) : Wow64HostView(pickerPath, windowsDir);
}

std::wstring PickerViewOf(std::wstring_view hostPath)
{
    const std::wstring& windowsDir = Wow64WindowsDir();
    return windowsDir.empty() ? std::wstring(hostPath) : Wow64PickerView(hostPath, windowsDir);
}

} // namespace orv
