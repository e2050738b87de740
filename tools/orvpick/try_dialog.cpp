// try [open|save] [--timeout SECONDS]: the dialog as an application gets it, through COM, with who
// will serve it and why, and what the user picked. Exit codes of its own: 0 picked, 1 cancelled or
// closed, 2 bad usage or an error.
#include "answers.h"
#include "commands.h"
#include "output.h"
#include "usage.h"
#include "dialog_events.h"

#include "folders/host_program.h"
#include "base/elevation.h"
#include "base/raii.h"

#include <windows.h>
#include <shobjidl.h>

namespace orvpick
{

namespace
{

constexpr int kCancelled = 1;
constexpr int kError = 2;

// The module whose code is the object's first method: the library that implements it.
std::wstring ServingModule(IUnknown* object)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(**reinterpret_cast<void***>(object)), &module))
        return L"(unknown)";
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

std::wstring PathOf(IShellItem* item)
{
    orv::UniqueTaskMem<wchar_t> path;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put())))
    {
        if (FAILED(item->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, path.put())))
            return L"(an item without a path)";
    }
    return path.get();
}

class Apartment
{
  public:
    Apartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment()
    {
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    HRESULT hr() const { return hr_; }

  private:
    HRESULT hr_;
};

// Records the module of the dialog that raises the first event: with the picker that is our object,
// after a fallback the system's dialog.
class ShownDialogSink final : public orvtools::DialogEvents
{
  public:
    ShownDialogSink() : DialogEvents(Lifetime::Owned) {}

    // Lives on Try's stack, past every reference the dialog holds.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override { return Seen(dialog); }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog* dialog) override { return Seen(dialog); }

    const std::wstring& shown() const { return shown_; }

  private:
    HRESULT Seen(IFileDialog* dialog)
    {
        if (shown_.empty() && dialog)
            shown_ = ServingModule(dialog);
        return S_OK;
    }

    std::wstring shown_;
};

// Closes the dialog from a timer of the dialog's own thread, which the picker's loop and the system's
// dialog both dispatch; Close is asked again every second in case the first came before the dialog
// could take it.
class CloseTimer
{
  public:
    CloseTimer(IFileDialog* dialog, UINT seconds) : dialog_(dialog)
    {
        if (seconds == 0)
            return;
        active_ = this;
        id_ = SetTimer(nullptr, 0, seconds * 1000, Fire);
    }
    ~CloseTimer()
    {
        if (id_)
            KillTimer(nullptr, id_);
        if (active_ == this)
            active_ = nullptr;
    }
    CloseTimer(const CloseTimer&) = delete;
    CloseTimer& operator=(const CloseTimer&) = delete;

    bool started() const { return id_ != 0; }
    bool fired() const { return fired_; }

  private:
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD)
    {
        CloseTimer* timer = active_;
        if (!timer || id != timer->id_)
            return;
        timer->fired_ = true;
        SetTimer(nullptr, id, 1000, Fire);
        timer->dialog_->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
    }

    static inline CloseTimer* active_ = nullptr;
    IFileDialog* dialog_;
    UINT_PTR id_ = 0;
    bool fired_ = false;
};

std::wstring Seconds(UINT seconds)
{
    return std::to_wstring(seconds) + (seconds == 1 ? L" second" : L" seconds");
}

// The seconds after --timeout: a whole number from 1 to a day, or 0 when the text is none.
UINT ReadSeconds(const std::wstring& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return 0;
    UINT seconds = UINT(std::stoul(text));
    return seconds <= 86400 ? seconds : 0;
}

} // namespace

int Try(const Arguments& arguments)
{
    bool save = false;
    bool kindGiven = false;
    UINT seconds = 0;
    for (size_t index = 0; index < arguments.size(); ++index)
    {
        const std::wstring& word = arguments[index];
        if (word == L"--timeout" && seconds == 0)
        {
            if (index + 1 == arguments.size() || (seconds = ReadSeconds(arguments[++index])) == 0)
                return BadUsage(L"try", L"--timeout takes a whole number of seconds from 1 to 86400");
        }
        else if ((word == L"open" || word == L"save") && !kindGiven)
        {
            kindGiven = true;
            save = word == L"save";
        }
        else
        {
            return BadUsage(L"try");
        }
    }
    // What status says for this program: the decision is made before Show, with the same functions.
    bool elevated = orv::IsElevatedProcess();
    std::wstring program = orv::HostProgramKey();
    const CLSID& clsid = save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
    std::wstring answer = DialogAnswer(program, View::Bits64, clsid, elevated);
    Print(program + L" (64-bit, " + (elevated ? L"elevated" : L"not elevated") + L"): " + answer);
    Apartment apartment;
    if (FAILED(apartment.hr()))
        return Fail(kError, L"try: COM cannot start (" + Hex(apartment.hr()) + L")");
    orv::ComPtr<IFileDialog> dialog;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (FAILED(hr))
        return Fail(kError, L"try: COM gives no dialog (" + Hex(hr) + L")");
    std::wstring object = ServingModule(dialog.Get());
    Print(std::wstring(save ? L"Save" : L"Open") + L" dialog object from " + object);
    dialog->SetTitle(save ? L"orvpick try save" : L"orvpick try open");
    ShownDialogSink sink;
    DWORD cookie = 0;
    bool advised = SUCCEEDED(dialog->Advise(&sink, &cookie));
    bool closed = false;
    {
        CloseTimer timer(dialog.Get(), seconds);
        if (seconds && !timer.started())
            return Fail(kError,
                        L"try: no timer for --timeout (error " + std::to_wstring(GetLastError()) + L")");
        if (seconds)
            Print(L"the dialog closes by itself after " + Seconds(seconds));
        hr = dialog->Show(nullptr);
        closed = timer.fired();
    }
    if (advised)
        dialog->Unadvise(cookie);
    // The library fell back when the answer was the picker but another module raised the events.
    if (answer.starts_with(L"the picker") && !sink.shown().empty() &&
        _wcsicmp(sink.shown().c_str(), object.c_str()))
        Print(L"the system's dialog served instead (" + sink.shown() +
              L"): the file manager could not serve; the log says why");
    if (closed)
    {
        Print(L"closed after " + Seconds(seconds));
        return kCancelled;
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
    {
        Print(L"cancelled");
        return kCancelled;
    }
    if (FAILED(hr))
        return Fail(kError, L"try: Show failed (" + Hex(hr) + L")");
    orv::ComPtr<IFileOpenDialog> open;
    orv::ComPtr<IShellItemArray> items;
    if (!save && SUCCEEDED(dialog.As(&open)) && SUCCEEDED(open->GetResults(&items)))
    {
        DWORD count = 0;
        items->GetCount(&count);
        for (DWORD index = 0; index < count; ++index)
        {
            orv::ComPtr<IShellItem> item;
            if (SUCCEEDED(items->GetItemAt(index, &item)))
                Print(L"picked: " + PathOf(item.Get()));
        }
        return kDone;
    }
    orv::ComPtr<IShellItem> item;
    if (FAILED(hr = dialog->GetResult(&item)))
        return Fail(kError, L"try: Show succeeded but GetResult failed (" + Hex(hr) + L")");
    Print(L"picked: " + PathOf(item.Get()));
    return kDone;
}

} // namespace orvpick
