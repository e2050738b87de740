#include "shell/shortcuts.h"

#include "base/raii.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>

namespace orv
{

namespace
{

// Room for a target well beyond any path an "ok" may carry, so that a target cut to fit cannot pass
// for a shorter path.
constexpr int kTargetRoom = 4 * MAX_PATH;

// The text up to its terminator; false when it fills the room (it may have been cut) or is empty.
[[nodiscard]] bool TakeTarget(std::wstring& buffer, std::wstring& target)
{
    size_t length = wcsnlen(buffer.c_str(), buffer.size());
    if (length == 0 || length + 1 >= buffer.size())
        return false;
    buffer.resize(length);
    target = std::move(buffer);
    return true;
}

} // namespace

bool IsShortcutName(std::wstring_view path) noexcept
{
    constexpr std::wstring_view kExtension = L".lnk";
    if (path.size() <= kExtension.size())
        return false;
    std::wstring_view end = path.substr(path.size() - kExtension.size());
    return CompareStringOrdinal(end.data(), int(end.size()), kExtension.data(), int(kExtension.size()),
                                TRUE) == CSTR_EQUAL;
}

bool ReadShortcutTarget(const std::wstring& linkPath, std::wstring& target)
{
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))))
        return false;
    ComPtr<IPersistFile> file;
    if (FAILED(link.As(&file)) || FAILED(file->Load(linkPath.c_str(), STGM_READ)))
        return false;
    std::wstring buffer(kTargetRoom, L'\0');
    if (link->GetPath(buffer.data(), kTargetRoom, nullptr, 0) == S_OK && TakeTarget(buffer, target))
        return true;
    // A link may store only an ID list; the file-system path it names, if any.
    UniqueTaskMem<ITEMIDLIST> list;
    if (FAILED(link->GetIDList(list.put())) || !list)
        return false;
    buffer.assign(kTargetRoom, L'\0');
    return SHGetPathFromIDListEx(list.get(), buffer.data(), DWORD(kTargetRoom), GPFIDL_DEFAULT) &&
           TakeTarget(buffer, target);
}

} // namespace orv
