// The identity of the client application under which its last folder is remembered.
#include "picker/path_text.h"
#include "picker/utf.h"
#include "server/file_dialog.h"
#include "server/log.h"

namespace orv
{

std::wstring FileDialog::ClientKey() const
{
    if (hasClientGuid)
        return ToUtf16(GuidToText(clientGuid));
    wchar_t path[MAX_PATH];
    DWORD units = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = FileNameOf(std::wstring_view(path, units));
    if (!name.empty())
        CharLowerBuffW(name.data(), DWORD(name.size()));
    return name;
}

} // namespace orv
