#include "picker/ok_rules.h"

#include "shell/shell_items.h"
#include "shell/wow64_paths.h"
#include "text/path_text.h"

#include <windows.h>

namespace orv
{

namespace
{

constexpr DWORD kMissing = INVALID_FILE_ATTRIBUTES;

bool DriveRoot(std::wstring_view path) noexcept
{
    return path.size() == 3 && path[1] == L':' && path[2] == L'\\';
}

// `\\server\share`, with no component after the share.
bool ShareRoot(std::wstring_view path) noexcept
{
    if (path.size() < 5 || path.substr(0, 2) != L"\\\\")
        return false;
    // In "\\srv\data" the search finds the backslash at index 5 and none after it, so this is a
    // root. "\\srv\data\x" has another one and is not.
    std::size_t afterServer = path.find(L'\\', 2);
    return afterServer != std::wstring_view::npos && path.find(L'\\', afterServer + 1) == std::wstring_view::npos;
}

bool Root(std::wstring_view path) noexcept
{
    return path == kThisPcPath || DriveRoot(path) || ShareRoot(path);
}

bool IsFolder(std::wstring_view path, DWORD attributes) noexcept
{
    // A root counts as a folder even when its attributes cannot be read, as with an empty drive.
    // The comparison with kMissing must come first, because that value has every bit set and would
    // look like a directory.
    return Root(path) || (attributes != kMissing && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

DWORD AttributesOf(std::wstring_view path)
{
    if (path == kThisPcPath)
        return FILE_ATTRIBUTE_DIRECTORY;
    return GetFileAttributesW(HostViewOf(path).c_str());
}

// The folder a chosen path lies in; a root is its own.
std::wstring FolderOf(std::wstring_view path)
{
    if (Root(path))
        return std::wstring(path);
    return DirectoryOf(path);
}

// Most paths of one "ok" share their folder, so its existence is asked once.
class FolderCheck
{
  public:
    bool Exists(std::wstring_view path)
    {
        std::wstring folder = FolderOf(path);
        // Only the latest folder is remembered: paths in A, A, B, A cost three queries. known_
        // keeps the initial empty folder_ from passing for an answer.
        if (!known_ || folder != folder_)
        {
            folder_ = std::move(folder);
            DWORD attributes = AttributesOf(folder_);
            exists_ = attributes != kMissing && (attributes & FILE_ATTRIBUTE_DIRECTORY);
            known_ = true;
        }
        return exists_;
    }

  private:
    std::wstring folder_;
    bool exists_ = false;
    bool known_ = false;
};

} // namespace

bool AsksOverwrite(const OkRules& rules) noexcept
{
    return rules.save && (rules.options & FOS_OVERWRITEPROMPT) && !(rules.options & FOS_PICKFOLDERS);
}

OkFault CountFault(const OkRules& rules, std::size_t count) noexcept
{
    if (count == 0)
        return {"ok refused: no path", 0};
    if (count > 1 && (rules.save || !(rules.options & FOS_ALLOWMULTISELECT)))
        return {"ok refused: %u paths where one is allowed", unsigned(count)};
    return {};
}

OkFault FormFault(const OkRules& rules, const PathList& paths) noexcept
{
    // The computer folder has no file-system path for the host to open or save to.
    if (!rules.save && !(rules.options & FOS_FORCEFILESYSTEM))
        return {};
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        if (paths[i] == kThisPcPath)
            return {"ok refused: path %u is the computer folder", unsigned(i + 1)};
    }
    return {};
}

OkFault FileSystemFault(const OkRules& rules, const PathList& paths, std::vector<DWORD>& attributes,
                        OkPacer& pacer, bool& stopped)
{
    const FILEOPENDIALOGOPTIONS options = rules.options;
    const bool folders = options & FOS_PICKFOLDERS;
    const bool pathMustExist = options & (FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST);
    const bool itemMustExist =
        !rules.save && (options & FOS_FILEMUSTEXIST) && !(options & FOS_CREATEPROMPT);
    FolderCheck folder;
    stopped = false;
    attributes.clear();
    attributes.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        if (!pacer.KeepGoing())
        {
            stopped = true;
            return {};
        }
        const std::wstring_view path = paths[i];
        const unsigned place = unsigned(i + 1);
        const DWORD found = AttributesOf(path);
        attributes.push_back(found);
        const bool exists = found != kMissing || Root(path);
        const bool isFolder = IsFolder(path, found);
        if (!folders && isFolder)
            return {"ok refused: path %u is a folder", place};
        if (folders && exists && !isFolder)
            return {"ok refused: path %u is not a folder", place};
        if (pathMustExist && path != kThisPcPath && !folder.Exists(path))
            return {"ok refused: the folder of path %u does not exist", place};
        if (itemMustExist && !exists)
            return {"ok refused: path %u does not exist", place};
        if ((options & FOS_NOREADONLYRETURN) && exists && !isFolder && (found & FILE_ATTRIBUTE_READONLY))
            return {"ok refused: path %u is read-only", place};
        if (AsksOverwrite(rules) && exists && !isFolder && !SamePath(path, rules.overwriteAllowed))
            return {"ok refused: path %u exists and the host was not asked to overwrite it", place};
    }
    return {};
}

} // namespace orv
