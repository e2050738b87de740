// Path texts and shell items.
#include "picker/shell_items.h"

#include <cstring>

namespace orv
{

HRESULT CopyToTaskMemory(std::wstring_view text, LPWSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    // A failed allocation leaves null in *out. For "ab" the request is (2 + 1) * 2 = 6 bytes, the
    // terminator included.
    if (!*out)
        return E_OUTOFMEMORY;
    std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
    (*out)[text.size()] = L'\0';
    return S_OK;
}

} // namespace orv
