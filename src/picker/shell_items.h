// Conversions between the file manager's path texts and the host's shell items. "::thispc" stands
// for the computer folder. Path texts are in the file manager's (64-bit) view; items in the host's.
#pragma once

#include "server/raii.h"

#include <shobjidl.h>

#include <string>
#include <string_view>
#include <vector>

namespace orv
{

inline constexpr wchar_t kThisPcPath[] = L"::thispc";

// A new item for the path, or null.
ComPtr<IShellItem> PathToItem(const std::wstring& path);

// The item's path text in the wire's form, or "::thispc"; empty when the item is null or has no path of
// that form.
std::wstring ItemToPath(IShellItem* item);

// An array over the paths that yield an ID list: E_POINTER, E_UNEXPECTED for an empty list, E_FAIL
// when no path yields one.
HRESULT PathsToItemArray(const std::vector<std::wstring>& paths, IShellItemArray** out);

// A copy of the text with its terminator in task memory that the caller frees with CoTaskMemFree.
HRESULT CopyToTaskMemory(std::wstring_view text, LPWSTR* out) noexcept;

} // namespace orv
