// The folder a picker run opens in, from what the host set, in a fixed precedence: SetFolder; the
// directory of an absolute file name if it exists; the save-as item's directory; the remembered
// folder if it still is a directory; SetDefaultFolder; Documents.
#include "folders/start_folder.h"

#include "base/user_registry.h"
#include "folders/client_key.h"
#include "shell/shell_items.h"
#include "shell/wow64_paths.h"
#include "text/path_form.h"
#include "text/path_text.h"

#include <shlobj.h>

namespace orv
{

namespace
{

bool IsDirectory(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring DocumentsFolder()
{
    UniqueTaskMem<wchar_t> path;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, path.put())))
        return {};
    return path.get();
}

} // namespace

std::wstring ResolveStartFolder(const DialogSettings& settings, std::wstring& name)
{
    std::wstring nameFolder;
    // The directory with its last backslash, so that `\\?\C:\a.txt` still names the root; a relative
    // or drive-relative name gives no folder.
    std::optional<std::wstring> directory =
        ProtocolFormOf(std::wstring_view(name).substr(0, name.find_last_of(L"\\/") + 1));
    if (directory && IsDirectory(*directory))
    {
        nameFolder = PickerViewOf(*directory);
        name = FileNameOf(name);
    }

    if (IShellItem* saveAsItem = settings.saveAsItem())
    {
        std::wstring path = ItemToPath(saveAsItem);
        if (!path.empty())
        {
            if (name.empty())
                name = FileNameOf(path);
            if (nameFolder.empty())
                nameFolder = ProtocolFormOf(DirectoryOf(path)).value_or(L"");
        }
    }

    std::wstring chosen = ItemToPath(settings.folder());
    if (!chosen.empty())
        return chosen;
    if (!nameFolder.empty())
        return nameFolder;
    // Remembered as the file manager reported it; a text of another form counts as absent.
    std::optional<std::wstring> remembered =
        ProtocolFormOf(ReadUserRegistryText(kFoldersKey, ClientKey(settings).c_str()));
    if (remembered && IsDirectory(HostViewOf(*remembered)))
        return *remembered;
    chosen = ItemToPath(settings.defaultFolder());
    if (!chosen.empty())
        return chosen;
    return PickerViewOf(ProtocolFormOf(DocumentsFolder()).value_or(L""));
}

} // namespace orv
