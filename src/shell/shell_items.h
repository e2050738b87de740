// Conversions between the file manager's path texts and the host's shell items. "::thispc" stands
// for the computer folder. Path texts are in the file manager's (64-bit) view; items in the host's.
#pragma once

#include "text/path_list.h"
#include "base/raii.h"

#include <shobjidl.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv
{

inline constexpr wchar_t kThisPcPath[] = L"::thispc";

// A new item for the path, or null. An empty text is the computer folder too.
ComPtr<IShellItem> PathToItem(std::wstring_view path);

// The ID list of an item that names exactly the accepted path (or "::thispc"): its file-system path
// equals the text in the host's view, ignoring case, with short names compared in their long form
// where the file exists. Null when the shell makes no item of it or one that names something else.
UniqueTaskMem<ITEMIDLIST> NamingIdList(std::wstring_view path);
// The same as an item.
ComPtr<IShellItem> NamingItem(std::wstring_view path);

// The item's path text in the wire's form, or "::thispc"; empty when the item is null or has no path of
// that form.
std::wstring ItemToPath(IShellItem* item);

// An array with one item per path, each naming its path exactly: E_POINTER, E_UNEXPECTED for an empty
// list, E_FAIL when any path yields no such item (never an array that silently lacks one).
[[nodiscard]] HRESULT PathsToItemArray(const PathList& paths, IShellItemArray** out);

// An item, or an array with one item per list, of ID lists that NamingIdList made; the lists stay
// the caller's. The array: E_POINTER, E_UNEXPECTED for no list.
ComPtr<IShellItem> IdListToItem(PCIDLIST_ABSOLUTE list);
[[nodiscard]] HRESULT IdListsToItemArray(const std::vector<UniqueTaskMem<ITEMIDLIST>>& lists,
                                         IShellItemArray** out);

// Whether two accepted paths name the same file: equal ignoring case, or so in their long forms in
// the host's view where the file exists. An empty text names nothing.
bool SamePath(std::wstring_view a, std::wstring_view b);

// The ID list that NamingIdList makes, when the path's attributes are known already
// (INVALID_FILE_ATTRIBUTES: it does not exist), so they are not asked again.
UniqueTaskMem<ITEMIDLIST> NamingIdList(std::wstring_view path, DWORD attributes);

// Makes NamingIdList's lists for many paths in a row, more cheaply where they share a folder: that
// folder is parsed and proven once, and an existing leaf is parsed in it and proven by its own name
// there. Given the paths it will be asked for, it lists a folder that holds several of them once
// instead, where the folder is not much larger than its share of them, and proves each leaf by its
// name in that listing. Anything else, or anything that does not fit, gets NamingIdList's full check.
class NamingIdListMaker
{
  public:
    NamingIdListMaker() = default;
    explicit NamingIdListMaker(const PathList& planned);

    UniqueTaskMem<ITEMIDLIST> Make(std::wstring_view path, DWORD attributes);

  private:
    UniqueTaskMem<ITEMIDLIST> InFolder(const std::wstring& hostPath);
    void ListFolder(size_t leaves);

    std::wstring folderPath_;
    bool folderTried_ = false;
    UniqueTaskMem<ITEMIDLIST> folderList_;
    ComPtr<IShellFolder> folder_;
    // The planned paths' leaves per folder, by the folder's upper-cased path.
    std::unordered_map<std::wstring, size_t> plannedLeaves_;
    // The listed children of the current folder, by upper-cased name, with the name as listed.
    std::unordered_map<std::wstring, std::pair<std::wstring, UniqueTaskMem<ITEMIDLIST>>> listed_;
};

// A copy of the text with its terminator in task memory that the caller frees with CoTaskMemFree.
[[nodiscard]] HRESULT CopyToTaskMemory(std::wstring_view text, LPWSTR* out) noexcept;

} // namespace orv
