// What tests look at in shell items: names (the file-system path, else the parsing name, with the
// computer folder named "thispc" whatever the letter case of its parsing name) and references.
#pragma once

#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace orvtest
{

inline std::wstring DisplayNameOf(IShellItem* item, SIGDN form)
{
    PWSTR text = nullptr;
    if (!item || FAILED(item->GetDisplayName(form, &text)) || !text)
        return {};
    std::wstring name = text;
    CoTaskMemFree(text);
    return name;
}

inline std::wstring NameOf(IShellItem* item)
{
    if (!item)
        return L"(none)";
    std::wstring path = DisplayNameOf(item, SIGDN_FILESYSPATH);
    if (!path.empty())
        return path;
    std::wstring parsing = DisplayNameOf(item, SIGDN_DESKTOPABSOLUTEPARSING);
    if (CompareStringOrdinal(parsing.c_str(), -1, L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", -1, TRUE) ==
        CSTR_EQUAL)
        return L"thispc";
    return parsing;
}

inline std::vector<std::wstring> NamesOf(IShellItemArray* items)
{
    std::vector<std::wstring> names;
    DWORD count = 0;
    if (!items || FAILED(items->GetCount(&count)))
        return names;
    for (DWORD i = 0; i < count; ++i)
    {
        IShellItem* item = nullptr;
        items->GetItemAt(i, &item);
        names.push_back(NameOf(item));
        if (item)
            item->Release();
    }
    return names;
}

// The references held on an object, the caller's included.
inline ULONG RefsOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Takes over a reference handed out through an out-pointer. (mingw-w64's ComPtr::Attach adds a
// reference of its own, unlike the original, so it cannot be used for this.)
template <class T> Microsoft::WRL::ComPtr<T> Adopt(T* handedOut)
{
    Microsoft::WRL::ComPtr<T> owner;
    *owner.ReleaseAndGetAddressOf() = handedOut;
    return owner;
}

// An item for a known folder, or null.
inline Microsoft::WRL::ComPtr<IShellItem> KnownFolderItem(REFKNOWNFOLDERID id)
{
    Microsoft::WRL::ComPtr<IShellItem> item;
    PIDLIST_ABSOLUTE list = nullptr;
    if (SUCCEEDED(SHGetKnownFolderIDList(id, 0, nullptr, &list)))
        SHCreateItemFromIDList(list, IID_PPV_ARGS(&item));
    CoTaskMemFree(list);
    return item;
}

} // namespace orvtest
