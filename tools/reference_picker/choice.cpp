// The option flags a file manager must honour when the user confirms, in the order it checks them.
#include "choice.h"

#include "default_extension.h"
#include "listing.h"

#include <windows.h>
#include <shobjidl.h>

#include <algorithm>
#include <string_view>

namespace reference
{
namespace
{

Verdict Refusal(std::wstring reason)
{
    Verdict verdict;
    verdict.reason = std::move(reason);
    return verdict;
}

std::wstring Trimmed(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L" \t");
    size_t last = text.find_last_not_of(L" \t");
    return first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
}

// Wildcards, quotes and the other characters no file name may hold; ':' only after a drive letter.
bool IsValidName(const std::wstring& name)
{
    if (name.empty() || name.find_first_of(L"<>\"|?*") != std::wstring::npos)
        return false;
    size_t colon = name.find(L':');
    return colon == std::wstring::npos ||
           (colon == 1 && IsAbsolute(name) && name.find(L':', 2) == std::wstring::npos);
}

std::wstring Resolve(const DialogState& state, const std::wstring& name)
{
    if (IsAbsolute(name))
        return FullPath(name);
    return FullPath(JoinPath(state.folder, name));
}

bool IsReadOnly(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// The extension that completes a name typed without one: the selected type's own, else the default
// extension. Only when the host set a default extension, as the platform's dialog does.
std::wstring ExtensionToAdd(const DialogState& state)
{
    if (state.defaultExtension.empty())
        return {};
    if (const FileType* type = state.SelectedType())
    {
        std::wstring extension = ConcreteExtension(type->spec);
        if (!extension.empty())
            return extension;
    }
    std::wstring extension = DefaultExtensionAsExtension(state.defaultExtension);
    return extension.empty() ? extension : L"." + extension;
}

Verdict DecideFolder(const DialogState& state, const std::wstring& path)
{
    bool mustExist = state.Has(FOS_FILEMUSTEXIST) || state.Has(FOS_PATHMUSTEXIST);
    if (IsFolder(path) || (!mustExist && !Exists(path) && IsFolder(ParentFolder(path))))
        return {Verdict::Kind::Accept, {path}, {}};
    return Refusal(L"There is no folder " + path + L".");
}

// `noExtension`: the name was typed with a trailing dot.
Verdict DecideFile(const DialogState& state, std::wstring path, bool noExtension)
{
    if (IsFolder(path))
        return {Verdict::Kind::Navigate, {path}, {}};
    // A name typed with a trailing dot asks for no extension, as in the platform's dialog. The dots
    // and blanks go (the full path may have dropped them already), since Windows trims them:
    // `report.` is the file `report`, never `report..txt`.
    while (path.size() > 1 && (path.back() == L'.' || path.back() == L' ') && path[path.size() - 2] != L'\\')
        path.pop_back();
    std::wstring extension =
        ExtensionOf(path).empty() && !noExtension ? ExtensionToAdd(state) : std::wstring();
    // A save completes the name; an open uses the completed name only when that file is there.
    if (!extension.empty() && (state.save || (!Exists(path) && Exists(path + extension))))
        path += extension;
    std::wstring parent = ParentFolder(path);
    if ((state.Has(FOS_PATHMUSTEXIST) || state.Has(FOS_FILEMUSTEXIST)) && !IsFolder(parent))
        return Refusal(L"The folder " + parent + L" does not exist.");
    bool exists = Exists(path);
    if (!state.save && !exists && state.Has(FOS_CREATEPROMPT))
        return {Verdict::Kind::AskCreate, {path}, {}};
    if (!state.save && !exists && state.Has(FOS_FILEMUSTEXIST))
        return Refusal(L"The file " + path + L" does not exist.");
    if (exists && state.Has(FOS_NOREADONLYRETURN) && IsReadOnly(path))
        return Refusal(L"The file " + path + L" is read-only.");
    return {Verdict::Kind::Accept, {path}, {}};
}

} // namespace

Verdict Decide(const DialogState& state, const std::vector<std::wstring>& names)
{
    bool folders = state.Has(FOS_PICKFOLDERS);
    if (names.empty())
    {
        // Confirming with nothing named picks the open folder itself when folders are picked.
        if (folders && state.folder != kThisPc && !state.folder.empty())
            return DecideFolder(state, state.folder);
        return Refusal(L"Type a name or select an entry first.");
    }
    if (names.size() > 1 && (state.save || !state.Has(FOS_ALLOWMULTISELECT)))
        return Refusal(L"Only one item can be chosen here.");
    if (state.folder == kThisPc || state.folder.empty())
    {
        for (const std::wstring& name : names)
        {
            if (!IsAbsolute(Trimmed(name)))
                return Refusal(L"Open a folder first, or give a full path.");
        }
    }
    Verdict all{Verdict::Kind::Accept, {}, {}};
    for (const std::wstring& typed : names)
    {
        std::wstring name = Trimmed(typed);
        if (!IsValidName(name))
            return Refusal(L"\"" + name + L"\" is not a valid name.");
        std::wstring path = Resolve(state, name);
        Verdict one = folders ? DecideFolder(state, path) : DecideFile(state, path, name.back() == L'.');
        // One folder among several names is not opened: the whole choice is refused.
        if (one.kind == Verdict::Kind::Navigate && names.size() > 1)
            return Refusal(L"Choose files only: " + path + L" is a folder.");
        if (one.kind != Verdict::Kind::Accept)
            return one;
        all.paths.push_back(one.paths.front());
    }
    return all;
}

std::vector<std::wstring> NamesInBox(const std::wstring& text)
{
    std::wstring box = Trimmed(text);
    if (box.size() < 2 || box.front() != L'"')
        return box.empty() ? std::vector<std::wstring>() : std::vector<std::wstring>{box};
    // A bare name beside quoted ones is kept in the box's text, which then names nothing valid: the
    // user is told rather than a typed name dropped.
    std::vector<std::wstring> names;
    size_t at = 0;
    while (at < box.size())
    {
        size_t open = box.find(L'"', at);
        size_t bare = box.find_first_not_of(L" \t", at);
        if (bare != open && bare != std::wstring::npos)
            return {box};
        if (open == std::wstring::npos)
            break;
        size_t close = box.find(L'"', open + 1);
        if (close == std::wstring::npos)
            return {box};
        names.push_back(box.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return names;
}

bool NeedsOverwriteQuestion(const DialogState& state, const std::wstring& path)
{
    return state.save && state.Has(FOS_OVERWRITEPROMPT) && Exists(path) && !IsFolder(path);
}

} // namespace reference
