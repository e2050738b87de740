#include "support/closing_sink.h"

namespace orvtest
{

namespace
{

// COM gives the same IUnknown pointer whichever interface of an object is asked, so comparing
// these pointers compares objects. The result is counted and the caller releases it; null gives
// null.
IUnknown* IdentityOf(IUnknown* object)
{
    IUnknown* identity = nullptr;
    if (object)
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity;
}

} // namespace

ClosingSink* ClosingSink::Create(IUnknown* underTest, HRESULT closeWith)
{
    return new ClosingSink(underTest, closeWith);
}

ClosingSink::ClosingSink(IUnknown* underTest, HRESULT closeWith)
    : DialogEvents(Lifetime::Counted), closeWith_(closeWith)
{
    // Only compared, never used: a counted reference would make a cycle with the dialog that holds
    // this sink.
    underTest_ = IdentityOf(underTest);
    if (underTest_)
        underTest_->Release();
}

ClosingSink::~ClosingSink() = default;

HRESULT STDMETHODCALLTYPE ClosingSink::OnFolderChange(IFileDialog* pfd)
{
    IUnknown* identity = IdentityOf(pfd);
    bool other = identity && identity != underTest_;
    if (identity)
        identity->Release();
    if (other)
    {
        ++closedOthers;
        pfd->Close(closeWith_);
    }
    return S_OK;
}

} // namespace orvtest
