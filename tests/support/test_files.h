// Files, folders and child processes for tests.
#pragma once

#include <windows.h>

#include <string>

namespace orvtest
{

// A fresh folder under %TEMP%, removed with everything in it when the object goes.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
    // An empty file of that name in the folder, made now; its path.
    std::wstring Touch(const std::wstring& name) const;

  private:
    std::wstring path_;
};

// A fresh folder in the real System32, removed with everything in it when the object goes. The
// 64-bit file manager and the user's settings name it under System32; a 32-bit process reaches it
// under Sysnative (its own System32 is SysWOW64).
class System32Dir
{
  public:
    System32Dir();
    ~System32Dir();
    System32Dir(const System32Dir&) = delete;
    System32Dir& operator=(const System32Dir&) = delete;

    bool made() const { return made_; }
    // Its file under System32, as the file manager names it.
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
    // The same file as this process names it.
    std::wstring HostFile(const std::wstring& name) const { return hostPath_ + L"\\" + name; }

  private:
    std::wstring path_;
    std::wstring hostPath_;
    bool made_ = false;
};

bool FileExists(const std::wstring& path);
// The whole file, or an empty string when it cannot be read.
std::string ReadBytes(const std::wstring& path);
// The library's file name in this build: the i686 one stands beside the x86-64 one.
#ifdef _WIN64
inline constexpr wchar_t kLibraryFileName[] = L"orvpicker.dll";
#else
inline constexpr wchar_t kLibraryFileName[] = L"orvpicker32.dll";
#endif

// The folder of the running test program; the library's DLL is built beside it.
std::wstring ProgramDir();
std::wstring LibraryPath();

// Runs a command line and waits for it; a child still running after timeoutMs is terminated and
// the result is -1. Otherwise the child's exit code.
long RunAndWait(const std::wstring& commandLine, DWORD timeoutMs);

// Starts a command line without waiting; the caller owns the process handle.
HANDLE Start(const std::wstring& commandLine);

} // namespace orvtest
