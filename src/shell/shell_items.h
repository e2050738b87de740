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

// The paths of one answer by folder. A folder that holds several of them, while it has at most 16
// entries a path, is read once: for the attributes of its entries, as GetFileAttributesW gives them,
// and for NamingIdListMaker, which lists its items once. Any other path is asked alone.
class FolderPlan
{
  public:
    explicit FolderPlan(const PathList& paths);

    // The attributes of a path in the host's view; INVALID_FILE_ATTRIBUTES where it does not exist.
    DWORD Attributes(const std::wstring& hostPath);
    // Whether the folder holds several of the paths and was read and found small enough.
    bool Listable(const std::wstring& folder) const;

  private:
    struct Folder
    {
        size_t leaves = 0;
        bool read = false;
        bool small = false;
        // By upper-cased name: the name as read and its attributes.
        std::unordered_map<std::wstring, std::pair<std::wstring, DWORD>> entries;
    };
    // By upper-cased folder path.
    std::unordered_map<std::wstring, Folder> folders_;
};

// Makes NamingIdList's lists for many paths in a row, more cheaply where they share a folder: that
// folder is parsed and proven once, and an existing leaf is parsed in it and proven by its own name
// there, or, in a folder the plan found listable, found by its name in one listing of the folder.
// Anything else, or anything that does not fit, gets NamingIdList's full check.
class NamingIdListMaker
{
  public:
    explicit NamingIdListMaker(const FolderPlan* plan = nullptr) : plan_(plan) {}

    UniqueTaskMem<ITEMIDLIST> Make(std::wstring_view path, DWORD attributes);

  private:
    UniqueTaskMem<ITEMIDLIST> InFolder(const std::wstring& hostPath);
    void ListFolder();

    const FolderPlan* plan_;
    std::wstring folderPath_;
    bool folderTried_ = false;
    UniqueTaskMem<ITEMIDLIST> folderList_;
    ComPtr<IShellFolder> folder_;
    // The listed children of the current folder, by upper-cased name, with the name as listed.
    std::unordered_map<std::wstring, std::pair<std::wstring, UniqueTaskMem<ITEMIDLIST>>> listed_;
};

// A copy of the text with its terminator in task memory that the caller frees with CoTaskMemFree.
[[nodiscard]] HRESULT CopyToTaskMemory(std::wstring_view text, LPWSTR* out) noexcept;

} // namespace orv
