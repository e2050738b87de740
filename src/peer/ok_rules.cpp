#include "peer/ok_rules.h"

#include "shell/shell_items.h"
#include "shell/shortcuts.h"
#include "shell/wow64_paths.h"
#include "text/path_form.h"
#include "text/path_text.h"

#include <windows.h>

#include <optional>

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
    std::size_t afterServer = path.find(L'\\', 2);
    return afterServer != std::wstring_view::npos &&
           path.find(L'\\', afterServer + 1) == std::wstring_view::npos;
}

bool Root(std::wstring_view path) noexcept
{
    return path == kThisPcPath || DriveRoot(path) || ShareRoot(path);
}

bool IsFolder(std::wstring_view path, DWORD attributes) noexcept
{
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

const char* RefusalWord(OkRefusal refusal) noexcept
{
    switch (refusal)
    {
    case OkRefusal::Count:
        return "count";
    case OkRefusal::Form:
        return "form";
    case OkRefusal::TooLong:
        return "toolong";
    case OkRefusal::ThisPc:
        return "thispc";
    case OkRefusal::Folder:
        return "folder";
    case OkRefusal::File:
        return "file";
    case OkRefusal::NoFolder:
        return "nofolder";
    case OkRefusal::Missing:
        return "missing";
    case OkRefusal::ReadOnly:
        return "readonly";
    case OkRefusal::Exists:
        return "exists";
    case OkRefusal::Item:
        return "item";
    case OkRefusal::Link:
        return "link";
    case OkRefusal::Host:
        return "host";
    }
    return "form";
}

bool AsksOverwrite(const OkRules& rules) noexcept
{
    return rules.save && (rules.options & FOS_OVERWRITEPROMPT) && !(rules.options & FOS_PICKFOLDERS);
}

OkFault CountFault(const OkRules& rules, std::size_t count) noexcept
{
    if (count == 0)
        return {"ok refused: no path", 0, OkRefusal::Count};
    if (count > 1 && (rules.save || !(rules.options & FOS_ALLOWMULTISELECT)))
        return {"ok refused: %u paths where one is allowed", unsigned(count), OkRefusal::Count};
    return {};
}

OkFault PathFault(std::wstring_view text, unsigned place) noexcept
{
    if (IsOverlongPath(text))
        return {"ok refused: path %u is too long", place, OkRefusal::TooLong};
    return {"ok refused: path %u is not a path", place, OkRefusal::Form};
}

OkFault FormFault(const OkRules& rules, const PathList& paths) noexcept
{
    // The computer folder has no file-system path for the host to open or save to.
    if (!rules.save && !(rules.options & FOS_FORCEFILESYSTEM))
        return {};
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        if (paths[i] == kThisPcPath)
            return {"ok refused: path %u is the computer folder", unsigned(i + 1), OkRefusal::ThisPc};
    }
    return {};
}

FileSystemCheck FollowShortcuts(const OkRules& rules, PathList& paths, PathList& sent, OkPacer& pacer)
{
    sent = PathList();
    if (rules.options & FOS_NODEREFERENCELINKS)
        return {};
    // Most answers name no shortcut; nothing is copied for them.
    std::size_t first = 0;
    while (first < paths.size() && !IsShortcutName(paths[first]))
        ++first;
    if (first == paths.size())
        return {};
    PathList followed;
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        const std::wstring_view path = paths[i];
        if (i < first || !IsShortcutName(path))
        {
            followed.push_back(path);
            continue;
        }
        if (!pacer.KeepGoing())
            return {{}, true};
        const std::wstring hostPath = HostViewOf(path);
        const DWORD found = GetFileAttributesW(hostPath.c_str());
        if (found == kMissing || (found & FILE_ATTRIBUTE_DIRECTORY))
        {
            followed.push_back(path);
            continue;
        }
        std::wstring target;
        std::optional<std::wstring> accepted;
        if (!ReadShortcutTarget(hostPath, target) || !(accepted = AcceptedPickerPath(target)))
            return {OkFault{"ok refused: the target of shortcut %u cannot be read or is no path",
                            unsigned(i + 1), OkRefusal::Link}};
        followed.push_back(*accepted);
    }
    sent = std::move(paths);
    paths = std::move(followed);
    return {};
}

FileSystemCheck CheckFileSystem(const OkRules& rules, const PathList& paths, std::vector<DWORD>& attributes,
                                OkPacer& pacer, const PathList& sent, FolderPlan* plan)
{
    const FILEOPENDIALOGOPTIONS options = rules.options;
    const bool folders = options & FOS_PICKFOLDERS;
    const bool pathMustExist = options & (FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST);
    const bool itemMustExist = !rules.save && (options & FOS_FILEMUSTEXIST) && !(options & FOS_CREATEPROMPT);
    FolderCheck folder;
    attributes.clear();
    attributes.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        if (!pacer.KeepGoing())
            return {{}, true};
        const std::wstring_view path = paths[i];
        const unsigned place = unsigned(i + 1);
        // A 32-bit host reaches System32's files through Sysnative, one character longer.
        const std::wstring hostPath = path == kThisPcPath ? std::wstring() : HostViewOf(path);
        if (hostPath.size() >= MAX_PATH)
            return {OkFault{"ok refused: path %u is too long in the host's view", place, OkRefusal::TooLong}};
        const DWORD found = path == kThisPcPath ? FILE_ATTRIBUTE_DIRECTORY
                            : plan              ? plan->Attributes(hostPath)
                                                : GetFileAttributesW(hostPath.c_str());
        attributes.push_back(found);
        const bool exists = found != kMissing || Root(path);
        const bool isFolder = IsFolder(path, found);
        if (!folders && isFolder)
            return {OkFault{"ok refused: path %u is a folder", place, OkRefusal::Folder}};
        if (folders && exists && !isFolder)
            return {OkFault{"ok refused: path %u is not a folder", place, OkRefusal::File}};
        if (pathMustExist && path != kThisPcPath && !folder.Exists(path))
            return {OkFault{"ok refused: the folder of path %u does not exist", place, OkRefusal::NoFolder}};
        if (itemMustExist && !exists)
            return {OkFault{"ok refused: path %u does not exist", place, OkRefusal::Missing}};
        if ((options & FOS_NOREADONLYRETURN) && exists && !isFolder && (found & FILE_ATTRIBUTE_READONLY))
            return {OkFault{"ok refused: path %u is read-only", place, OkRefusal::ReadOnly}};
        // The file manager asked about the path it sent: a shortcut's, when it is followed.
        const std::wstring_view asked = sent.size() == paths.size() ? sent[i] : path;
        if (AsksOverwrite(rules) && exists && !isFolder && !SamePath(asked, rules.overwriteAllowed))
            return {OkFault{"ok refused: path %u exists and the host was not asked to overwrite it", place,
                            OkRefusal::Exists}};
    }
    return {};
}

OkFault ItemFault(unsigned place) noexcept
{
    return {"ok refused: no item names path %u", place, OkRefusal::Item};
}

} // namespace orv
