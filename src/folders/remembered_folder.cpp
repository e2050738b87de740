// What a successful pick leaves behind: the client's folder in the registry, the current directory
// when the host allows it, and the picked files among the recent documents. Every failure is silent.
#include "folders/remembered_folder.h"

#include "base/user_registry.h"
#include "folders/client_key.h"
#include "shell/wow64_paths.h"
#include "text/path_text.h"

#include <shlobj.h>

namespace orv
{

void RememberPickedFolder(const DialogSettings& settings, const PathList& resultPaths)
{
    const FILEOPENDIALOGOPTIONS options = settings.options();
    if (resultPaths.empty())
        return;
    std::wstring first(resultPaths.front());
    std::wstring folderText = (options & FOS_PICKFOLDERS) ? first : DirectoryOf(first);
    if (!folderText.empty())
    {
        // A value too long to be read back would only hide the folder remembered before it.
        size_t bytes = (folderText.size() + 1) * sizeof(wchar_t);
        UniqueKey key;
        if (bytes <= kUserRegistryTextBytes &&
            RegCreateKeyExW(HKEY_CURRENT_USER, kFoldersKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_SET_VALUE, nullptr, key.put(), nullptr) == ERROR_SUCCESS)
        {
            RegSetValueExW(key.get(), ClientKey(settings).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(folderText.c_str()), DWORD(bytes));
        }
        if (!(options & FOS_NOCHANGEDIR))
            SetCurrentDirectoryW(HostViewOf(folderText).c_str());
    }
    if (!(options & FOS_DONTADDTORECENT))
    {
        // Each call costs tens of milliseconds on the host's thread, and the shell's list shows few:
        // only the first ones are added, so a pick of thousands does not hold the host for minutes.
        const size_t count =
            resultPaths.size() < kRecentDocumentsAdded ? resultPaths.size() : kRecentDocumentsAdded;
        for (size_t i = 0; i < count; ++i)
            SHAddToRecentDocs(SHARD_PATHW, HostViewOf(resultPaths[i]).c_str());
    }
}

} // namespace orv
