// The class factories: two static objects, one per dialog mode, never allocated or freed.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace orv
{

class Factory final : public IClassFactory
{
  public:
    explicit constexpr Factory(bool save) noexcept : isSave_(save) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) noexcept override;

    bool IsReferenced() const noexcept { return *static_cast<const volatile LONG*>(&references_) != 0; }

  private:
    const bool isSave_;
    LONG references_ = 0; // changed only by interlocked operations, never below zero
};

extern Factory OpenFactory;
extern Factory SaveFactory;

} // namespace orv
