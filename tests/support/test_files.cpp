#include "support/test_files.h"

#include <shellapi.h>

#include <vector>

namespace orvtest
{

namespace
{

// A name no other folder of this run has: the process and a counter.
std::wstring FreshName()
{
    static LONG counter = 0;
    return L"orvtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&counter));
}

void RemoveTree(const std::wstring& path)
{
    // SHFileOperationW wants a doubly terminated list.
    std::wstring from = path + L'\0';
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

} // namespace

TempDir::TempDir()
{
    wchar_t base[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base, n) + FreshName();
    CreateDirectoryW(path_.c_str(), nullptr);
}

TempDir::~TempDir()
{
    RemoveTree(path_);
}

System32Dir::System32Dir()
{
    wchar_t windows[MAX_PATH];
    std::wstring windowsDir(windows, GetSystemWindowsDirectoryW(windows, MAX_PATH));
    BOOL wow64 = FALSE;
    const bool redirected = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
    std::wstring name = FreshName();
    path_ = windowsDir + L"\\System32\\" + name;
    hostPath_ = windowsDir + (redirected ? L"\\Sysnative\\" : L"\\System32\\") + name;
    made_ = CreateDirectoryW(hostPath_.c_str(), nullptr);
}

System32Dir::~System32Dir()
{
    if (made_)
        RemoveTree(hostPath_);
}

std::wstring TempDir::Touch(const std::wstring& name) const
{
    std::wstring path = File(name);
    // CREATE_ALWAYS empties a file that already exists under this name.
    CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    return path;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadBytes(const std::wstring& path)
{
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

std::wstring ProgramDir()
{
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    std::wstring path(buffer.data(), n);
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring LibraryPath()
{
    return ProgramDir() + L"\\" + kLibraryFileName;
}

HANDLE Start(const std::wstring& commandLine)
{
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // On a loaded machine Wine now and then fails a start with ERROR_INTERNAL_ERROR (the new process
    // died in its start-up, before any of its code ran): such a start is tried again.
    for (int attempt = 0;; ++attempt)
    {
        std::wstring mutableLine = commandLine;
        if (CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                           &pi))
            break;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 2)
            return nullptr;
        Sleep(200);
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

long RunAndWait(const std::wstring& commandLine, DWORD timeoutMs)
{
    HANDLE process = Start(commandLine);
    if (!process)
        return -2;
    // Stays -1 if the wait does not end with the process; -2 above means that nothing was started.
    long result = -1;
    if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0)
    {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        result = long(code);
    }
    else
    {
        TerminateProcess(process, 1);
        // TerminateProcess returns before the process is gone; the wait gives it time to let go of
        // its files before a test deletes them.
        WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    return result;
}

} // namespace orvtest
