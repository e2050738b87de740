// The folder a picker run opens in, from what the host set, in a fixed precedence: SetFolder; the
// directory of an absolute file name if it exists; the save-as item's directory; the remembered
// folder if it still is a directory; SetDefaultFolder; Documents.
#include "folders/user_registry.h"
#include "picker/path_text.h"
#include "picker/shell_items.h"
#include "picker/wow64_paths.h"
#include "server/file_dialog.h"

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

bool IsAbsoluteName(const std::wstring& name)
{
    return name.size() > 2 && (name[1] == L':' || (name[0] == L'\\' && name[1] == L'\\'));
}

std::wstring DocumentsFolder()
{
    UniqueTaskMem<wchar_t> path;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, path.put())))
        return {};
    return path.get();
}

} // namespace

std::wstring FileDialog::ResolveStartFolder(std::wstring& name)
{
    std::wstring nameFolder;
    if (IsAbsoluteName(name))
    {
        std::wstring directory = DirectoryOf(name);
        if (IsDirectory(directory))
        {
            nameFolder = PickerViewOf(directory);
            name = FileNameOf(name);
        }
    }

    if (saveAsItem)
    {
        std::wstring path = ItemToPath(saveAsItem.Get());
        if (!path.empty())
        {
            if (name.empty())
                name = FileNameOf(path);
            if (nameFolder.empty())
                nameFolder = DirectoryOf(path);
        }
    }

    std::wstring chosen = ItemToPath(folder.Get());
    if (!chosen.empty())
        return chosen;
    if (!nameFolder.empty())
        return nameFolder;
    // Remembered as the file manager reported it.
    std::wstring remembered = ReadUserRegistryText(kFoldersKey, ClientKey().c_str());
    if (!remembered.empty() && IsDirectory(HostViewOf(remembered)))
        return remembered;
    chosen = ItemToPath(defaultFolder.Get());
    if (!chosen.empty())
        return chosen;
    return PickerViewOf(DocumentsFolder());
}

} // namespace orv
