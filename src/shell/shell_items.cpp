// Path texts and shell items.
#include "shell/shell_items.h"

#include "text/path_form.h"
#include "shell/wow64_paths.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <iterator>

namespace orv
{

namespace
{

const wchar_t kComputerParsingName[] = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

ComPtr<IShellItem> ItemFromIdList(PCIDLIST_ABSOLUTE list)
{
    ComPtr<IShellItem> item;
    if (list)
        SHCreateItemFromIDList(list, IID_PPV_ARGS(&item));
    return item;
}

// False when the item has no name of that form; a name that exists may be empty.
[[nodiscard]] bool DisplayName(IShellItem* item, SIGDN form, std::wstring& name)
{
    UniqueTaskMem<wchar_t> text;
    if (FAILED(item->GetDisplayName(form, text.put())) || !text)
        return false;
    name = text.get();
    return true;
}

std::wstring PathOf(IShellItem* item, bool tryLibrary);

// A library stands for its default save folder. That folder is not tried as a library in turn, so a
// library naming itself cannot recurse without end.
std::wstring LibrarySaveFolder(IShellItem* item)
{
    ComPtr<IShellLibrary> loading;
    if (FAILED(CoCreateInstance(CLSID_ShellLibrary, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&loading))))
        return {};
    if (FAILED(loading->LoadLibraryFromItem(item, STGM_READ)))
        return {};
    ComPtr<IShellLibrary> library;
    if (FAILED(loading.As(&library)))
        return {};
    loading.Reset();
    ComPtr<IShellItem> saveFolder;
    if (FAILED(library->GetDefaultSaveFolder(DSFT_DETECT, IID_PPV_ARGS(&saveFolder))))
        return {};
    return PathOf(saveFolder.Get(), false);
}

std::wstring PathOf(IShellItem* item, bool tryLibrary)
{
    if (!item)
        return {};
    std::wstring path;
    if (DisplayName(item, SIGDN_FILESYSPATH, path))
        return path;
    if (tryLibrary)
    {
        path = LibrarySaveFolder(item);
        if (!path.empty())
            return path;
    }
    std::wstring parsingName;
    if (DisplayName(item, SIGDN_DESKTOPABSOLUTEPARSING, parsingName) &&
        CompareStringOrdinal(parsingName.c_str(), -1, kComputerParsingName, -1, TRUE) == CSTR_EQUAL)
        return kThisPcPath;
    return {};
}

UniqueTaskMem<ITEMIDLIST> ComputerIdList()
{
    UniqueTaskMem<ITEMIDLIST> list;
    if (FAILED(SHGetKnownFolderIDList(FOLDERID_ComputerFolder, 0, nullptr, list.put())))
        list.reset();
    return list;
}

bool SameText(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() &&
           CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// The long form of an existing path; the text itself when the file does not exist.
std::wstring LongForm(const std::wstring& path)
{
    std::wstring buffer(path.size() + MAX_PATH, L'\0');
    DWORD length = GetLongPathNameW(path.c_str(), buffer.data(), DWORD(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return path;
    buffer.resize(length);
    return buffer;
}

} // namespace

namespace
{

// Whether the list names exactly the text in the host's view (short names in their long form).
bool NamesExactly(PCIDLIST_ABSOLUTE list, const std::wstring& hostPath)
{
    wchar_t named[MAX_PATH * 2] = {};
    if (!SHGetPathFromIDListEx(list, named, DWORD(std::size(named)), GPFIDL_DEFAULT))
        return false;
    return SameText(named, hostPath) || SameText(LongForm(named), LongForm(hostPath));
}

UniqueTaskMem<ITEMIDLIST> HostNamingIdList(const std::wstring& hostPath, DWORD attributes)
{
    // Parsing fails for what does not exist (a name to save to), so that goes straight to the simple
    // list: parsing costs milliseconds under Wine, and an "ok" may carry thousands of paths.
    UniqueTaskMem<ITEMIDLIST> list;
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        FAILED(SHParseDisplayName(hostPath.c_str(), nullptr, list.put(), 0, nullptr)) || !list)
        list.reset(SHSimpleIDListFromPath(hostPath.c_str()));
    // The shell may make an item of something other than the text: a name it trims or a device.
    if (!list || !NamesExactly(list.get(), hostPath))
        return {};
    return list;
}

UniqueTaskMem<ITEMIDLIST> NamingIdListOf(std::wstring_view path, const DWORD* knownAttributes)
{
    if (path == kThisPcPath)
        return ComputerIdList();
    if (path.empty())
        return {};
    std::wstring hostPath = HostViewOf(path);
    return HostNamingIdList(hostPath,
                            knownAttributes ? *knownAttributes : GetFileAttributesW(hostPath.c_str()));
}

} // namespace

UniqueTaskMem<ITEMIDLIST> NamingIdList(std::wstring_view path)
{
    return NamingIdListOf(path, nullptr);
}

UniqueTaskMem<ITEMIDLIST> NamingIdList(std::wstring_view path, DWORD attributes)
{
    return NamingIdListOf(path, &attributes);
}

namespace
{

// A folder listed for fewer planned leaves than this costs more to size up than it saves.
constexpr size_t kListFromLeaves = 4;
// A folder is listed only while it has at most this many entries a planned leaf: under Wine a listed
// entry costs about a twentieth of a leaf parsed in its folder.
constexpr size_t kEntriesPerLeaf = 16;

// The folder and leaf of a host path; false for a path with no folder or no leaf.
bool SplitFolder(const std::wstring& hostPath, std::wstring& folder, std::wstring& leaf)
{
    const size_t cut = hostPath.rfind(L'\\');
    if (cut == std::wstring::npos || cut == 0 || cut + 1 == hostPath.size())
        return false;
    // A drive's root keeps its backslash: "C:" alone is the drive's current folder.
    const bool root = cut == 2 && hostPath[1] == L':';
    folder = hostPath.substr(0, root ? cut + 1 : cut);
    leaf = hostPath.substr(cut + 1);
    return true;
}

// A key for names equal ignoring case; a match is still compared as SameText compares. ASCII in
// place: the system's case mapping costs microseconds a call under Wine.
std::wstring Upper(std::wstring text)
{
    bool ascii = true;
    for (wchar_t& c : text)
    {
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
        else if (c >= 0x80)
            ascii = false;
    }
    if (!ascii)
        CharUpperBuffW(text.data(), DWORD(text.size()));
    return text;
}

} // namespace

FolderPlan::FolderPlan(const PathList& paths)
{
    std::wstring folder;
    std::wstring leaf;
    for (std::wstring_view path : paths)
    {
        if (path != kThisPcPath && !path.empty() && SplitFolder(HostViewOf(path), folder, leaf))
            ++folders_[Upper(std::move(folder))].leaves;
    }
}

// The folder is read only while it has at most kEntriesPerLeaf entries a planned leaf, so a huge
// folder with a few picks in it is never read, nor later listed, whole.
DWORD FolderPlan::Attributes(const std::wstring& hostPath)
{
    std::wstring folderPath;
    std::wstring leaf;
    auto planned =
        SplitFolder(hostPath, folderPath, leaf) ? folders_.find(Upper(folderPath)) : folders_.end();
    if (planned == folders_.end() || planned->second.leaves < kListFromLeaves)
        return GetFileAttributesW(hostPath.c_str());
    Folder& folder = planned->second;
    if (!folder.read)
    {
        folder.read = true;
        const size_t most = folder.leaves * kEntriesPerLeaf;
        std::wstring pattern = folderPath + (folderPath.back() == L'\\' ? L"*" : L"\\*");
        WIN32_FIND_DATAW data;
        UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH));
        folder.small = bool(find);
        while (folder.small)
        {
            if (folder.entries.size() >= most)
                folder.small = false;
            else
            {
                std::wstring name(data.cFileName);
                std::wstring key = Upper(name);
                folder.entries.emplace(std::move(key),
                                       std::make_pair(std::move(name), data.dwFileAttributes));
                if (!FindNextFileW(find.get(), &data))
                    break;
            }
        }
        if (!folder.small)
            folder.entries.clear();
    }
    // A name not read (a short or trimmed name, or a new one) is asked alone.
    auto found = folder.small ? folder.entries.find(Upper(leaf)) : folder.entries.end();
    if (found != folder.entries.end() && SameText(found->second.first, leaf))
        return found->second.second;
    return GetFileAttributesW(hostPath.c_str());
}

bool FolderPlan::Listable(const std::wstring& folder) const
{
    auto planned = folders_.find(Upper(folder));
    return planned != folders_.end() && planned->second.read && planned->second.small;
}

UniqueTaskMem<ITEMIDLIST> NamingIdListMaker::Make(std::wstring_view path, DWORD attributes)
{
    if (path == kThisPcPath || path.empty())
        return NamingIdListOf(path, &attributes);
    std::wstring hostPath = HostViewOf(path);
    // Parsing fails for what does not exist, so that is not tried in the folder either.
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        if (UniqueTaskMem<ITEMIDLIST> list = InFolder(hostPath))
            return list;
    }
    return HostNamingIdList(hostPath, attributes);
}

void NamingIdListMaker::ListFolder()
{
    if (!plan_ || !plan_->Listable(folderPath_))
        return;
    ComPtr<IEnumIDList> children;
    if (folder_->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                             children.GetAddressOf()) != S_OK ||
        !children)
        return;
    for (;;)
    {
        UniqueTaskMem<ITEMIDLIST> child;
        if (children->Next(1, reinterpret_cast<PITEMID_CHILD*>(child.put()), nullptr) != S_OK || !child)
            break;
        PCUITEMID_CHILD item = reinterpret_cast<PCUITEMID_CHILD>(child.get());
        STRRET name = {};
        UniqueTaskMem<wchar_t> text;
        if (FAILED(folder_->GetDisplayNameOf(item, SHGDN_INFOLDER | SHGDN_FORPARSING, &name)) ||
            FAILED(StrRetToStrW(&name, item, text.put())) || !text)
            continue;
        std::wstring listedName(text.get());
        std::wstring key = Upper(listedName);
        listed_.emplace(std::move(key), std::make_pair(std::move(listedName), std::move(child)));
    }
}

// Under Wine a full parse costs milliseconds (the shell walks every folder on the path) and so does
// asking a list for its path; a leaf parsed in a known folder costs a fraction of that, and a leaf
// found in a listing of its folder a fraction again.
UniqueTaskMem<ITEMIDLIST> NamingIdListMaker::InFolder(const std::wstring& hostPath)
{
    std::wstring folderPath;
    std::wstring leaf;
    if (!SplitFolder(hostPath, folderPath, leaf))
        return {};
    if (!folderTried_ || !SameText(folderPath, folderPath_))
    {
        folderPath_ = std::move(folderPath);
        folderTried_ = true;
        folderList_.reset();
        folder_.Reset();
        listed_.clear();
        // A folder that does not parse, names something else or binds to no folder sends every
        // path in it to the full check.
        UniqueTaskMem<ITEMIDLIST> list;
        if (SUCCEEDED(SHParseDisplayName(folderPath_.c_str(), nullptr, list.put(), 0, nullptr)) && list &&
            NamesExactly(list.get(), folderPath_) &&
            SUCCEEDED(SHBindToObject(nullptr, list.get(), nullptr, IID_PPV_ARGS(&folder_))))
        {
            folderList_ = std::move(list);
            ListFolder();
        }
        else
            folder_.Reset();
    }
    if (!folder_)
        return {};
    // A listed name proves the leaf as a parsed one does; one not listed (a short or trimmed name) is
    // parsed in the folder.
    if (!listed_.empty())
    {
        auto found = listed_.find(Upper(leaf));
        if (found != listed_.end() && SameText(found->second.first, leaf))
            return UniqueTaskMem<ITEMIDLIST>(ILCombine(folderList_.get(), found->second.second.get()));
    }
    UniqueTaskMem<ITEMIDLIST_RELATIVE> child;
    if (FAILED(folder_->ParseDisplayName(nullptr, nullptr, leaf.data(), nullptr, child.put(), nullptr)) ||
        !child || ILIsEmpty(child.get()) || !ILIsEmpty(ILNext(child.get())))
        return {};
    // The leaf's name in its folder proves what the list names: a trimmed name or a short name
    // reads differently and goes to the full check.
    PCUITEMID_CHILD item = reinterpret_cast<PCUITEMID_CHILD>(child.get());
    STRRET name = {};
    UniqueTaskMem<wchar_t> text;
    if (FAILED(folder_->GetDisplayNameOf(item, SHGDN_INFOLDER | SHGDN_FORPARSING, &name)) ||
        FAILED(StrRetToStrW(&name, item, text.put())) || !text || !SameText(text.get(), leaf))
        return {};
    return UniqueTaskMem<ITEMIDLIST>(ILCombine(folderList_.get(), child.get()));
}

bool SamePath(std::wstring_view a, std::wstring_view b)
{
    if (a.empty() || b.empty())
        return false;
    return SameText(a, b) || SameText(LongForm(HostViewOf(a)), LongForm(HostViewOf(b)));
}

ComPtr<IShellItem> NamingItem(std::wstring_view path)
{
    return ItemFromIdList(NamingIdList(path).get());
}

ComPtr<IShellItem> PathToItem(std::wstring_view path)
{
    if (path.empty() || path == kThisPcPath)
        return ItemFromIdList(ComputerIdList().get());
    std::wstring hostPath = HostViewOf(path);
    ComPtr<IShellItem> item;
    if (SUCCEEDED(SHCreateItemFromParsingName(hostPath.c_str(), nullptr, IID_PPV_ARGS(&item))))
        return item;
    // Also gives an item for a path that does not exist yet, such as a name to save to, and for
    // Sysnative, which the shell does not list.
    UniqueTaskMem<ITEMIDLIST> list(SHSimpleIDListFromPath(hostPath.c_str()));
    return ItemFromIdList(list.get());
}

std::wstring ItemToPath(IShellItem* item)
{
    std::wstring path = PathOf(item, true);
    if (path == kThisPcPath)
        return path;
    // The file manager reads only the wire's form: a shell path of another form names no folder for it.
    return PickerViewOf(ProtocolFormOf(path).value_or(L""));
}

HRESULT PathsToItemArray(const PathList& paths, IShellItemArray** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (paths.empty())
        return E_UNEXPECTED;
    std::vector<UniqueTaskMem<ITEMIDLIST>> lists;
    lists.reserve(paths.size());
    FolderPlan plan(paths);
    NamingIdListMaker maker(&plan);
    for (std::wstring_view path : paths)
    {
        const DWORD attributes =
            path == kThisPcPath ? INVALID_FILE_ATTRIBUTES : plan.Attributes(HostViewOf(path));
        UniqueTaskMem<ITEMIDLIST> list = maker.Make(path, attributes);
        if (!list)
            return E_FAIL;
        lists.push_back(std::move(list));
    }
    return IdListsToItemArray(lists, out);
}

ComPtr<IShellItem> IdListToItem(PCIDLIST_ABSOLUTE list)
{
    return ItemFromIdList(list);
}

HRESULT IdListsToItemArray(const std::vector<UniqueTaskMem<ITEMIDLIST>>& lists, IShellItemArray** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (lists.empty())
        return E_UNEXPECTED;
    std::vector<PCIDLIST_ABSOLUTE> raw;
    raw.reserve(lists.size());
    for (const auto& list : lists)
        raw.push_back(list.get());
    return SHCreateShellItemArrayFromIDLists(UINT(raw.size()), raw.data(), out);
}

HRESULT CopyToTaskMemory(std::wstring_view text, LPWSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*out)
        return E_OUTOFMEMORY;
    std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
    (*out)[text.size()] = L'\0';
    return S_OK;
}

} // namespace orv
