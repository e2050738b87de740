#include "picker/run_slot.h"

#include "base/log.h"
#include "base/raii.h"

namespace orv
{

// A failed write leaves the channel broken, which the run's loop reads next.
void RunSlot::SendToPicker(const PickerMessage& message)
{
    if (run_)
        (void)run_->channel().Write(EncodeMessage(message));
}

void RunSlot::SendBytes(std::string_view bytes) noexcept
{
    if (run_)
        (void)run_->channel().Write(bytes);
}

HRESULT RunSlot::Close(HRESULT hr, const SystemDialogPort& system) noexcept
{
    if (IFileDialog* attached = system.Attached())
        return attached->Close(hr);
    // With neither a system dialog nor a run there is nothing to close.
    if (!run_)
        return E_UNEXPECTED;
    run_->RequestClose(hr);
    return S_OK;
}

HRESULT RunSlot::GetWindow(HWND* phwnd, const SystemDialogPort& system) noexcept
{
    WriteLog("GetWindow");
    if (!phwnd)
        return E_POINTER;
    *phwnd = run_ ? run_->pickerWindow() : nullptr;
    // Overwrites the picker's window; if the dialog offers no IOleWindow, the earlier value
    // stands.
    if (IFileDialog* attached = system.Attached())
    {
        ComPtr<IOleWindow> window;
        if (SUCCEEDED(attached->QueryInterface(IID_PPV_ARGS(&window))))
            window->GetWindow(phwnd);
    }
    return *phwnd ? S_OK : E_FAIL;
}

} // namespace orv
