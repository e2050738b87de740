// Answer of the methods whose behaviour is not built yet. Out-pointers are cleared so that a host
// that ignores the HRESULT does not read garbage.
#pragma once

#include <windows.h>

namespace orv
{

inline HRESULT NotBuilt() noexcept
{
    return E_NOTIMPL;
}

template <class T> HRESULT NotBuilt(T* out) noexcept
{
    if (out)
        *out = T{};
    return E_NOTIMPL;
}

} // namespace orv
