// How the host's settings and sinks reach an attached system dialog without knowing the fallback:
// the fallback's link implements it. While a system dialog is attached, setters store and also make
// the same call on it; getters answer with its HRESULT.
#pragma once

#include <shobjidl.h>

namespace orv
{

class SystemDialogPort
{
  public:
    // The attached system dialog, or null.
    virtual IFileDialog* Attached() const noexcept = 0;
    // Attached and running with every setting replayed.
    virtual bool Live() const noexcept = 0;

    // A sink advised while a system dialog is attached is advised on it too, paired with our cookie.
    // Room for the pair is made first, since nothing may throw once the system dialog holds the sink.
    virtual void ReserveSinkPair() = 0;
    virtual void AdviseSink(IFileDialogEvents* sink, DWORD ownCookie) noexcept = 0;
    // Unadvises every system cookie paired with ours.
    virtual void UnadviseSink(DWORD ownCookie) noexcept = 0;

  protected:
    ~SystemDialogPort() = default;
};

} // namespace orv
