// A reference-counting test double. Tests that only need a held reference to be released exactly
// once store it where the dialog expects another interface: the dialog calls nothing but AddRef and
// Release on such members while it is destroyed.
#pragma once

#include <unknwn.h>

#include <string>
#include <vector>

namespace orvtest
{

class CountingUnknown final : public IUnknown
{
  public:
    explicit CountingUnknown(std::string name = {}, std::vector<std::string>* releaseLog = nullptr)
        : name_(std::move(name)), releaseLog_(releaseLog)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown))
            return E_NOINTERFACE;
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (releaseLog_)
            releaseLog_->push_back(name_);
        return ULONG(--refs);
    }

    template <class I> I* As() { return reinterpret_cast<I*>(static_cast<IUnknown*>(this)); }

    // Starts at 1: the test's own reference, never released by the test (the object lives on the stack).
    long refs = 1;

  private:
    std::string name_;
    std::vector<std::string>* releaseLog_;
};

} // namespace orvtest
