// The one idiom by which no exception leaves a COM method or an export: the body runs inside
// ComBoundary, which turns whatever escapes into an HRESULT.
#pragma once

#include <windows.h>

#include <new>

namespace orv
{

template <class Body> HRESULT ComBoundary(Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

} // namespace orv
