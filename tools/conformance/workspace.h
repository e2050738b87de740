// The start folder a check's request names, made in the temporary folder with something to choose in
// it, and removed again.
#pragma once

#include "base/raii.h"

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace conformance
{

class Workspace
{
  public:
    // `prefix` and this process's id name the folder; `folders` and `files` are made inside it.
    Workspace(const wchar_t* prefix, std::initializer_list<const wchar_t*> folders,
              std::initializer_list<const wchar_t*> files)
        : folders_(folders.begin(), folders.end()), files_(files.begin(), files.end())
    {
        wchar_t temp[MAX_PATH];
        DWORD length = GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp, length) + prefix + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path_.c_str(), nullptr);
        for (const std::wstring& folder : folders_)
            CreateDirectoryW((path_ + L"\\" + folder).c_str(), nullptr);
        for (const std::wstring& file : files_)
            orv::UniqueFile(CreateFileW((path_ + L"\\" + file).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, 0, nullptr));
    }
    ~Workspace()
    {
        for (const std::wstring& file : files_)
            DeleteFileW((path_ + L"\\" + file).c_str());
        for (const std::wstring& folder : folders_)
            RemoveDirectoryW((path_ + L"\\" + folder).c_str());
        RemoveDirectoryW(path_.c_str());
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::wstring& path() const { return path_; }

  private:
    std::wstring path_;
    std::vector<std::wstring> folders_;
    std::vector<std::wstring> files_;
};

} // namespace conformance
