#include "host_options.h"

#include "shell/shell_items.h"
#include "text/path_text.h"
#include "text/utf.h"
#include "wire/codec.h"

#include <cwchar>

namespace conformance
{
namespace
{

constexpr wchar_t kOwnerClass[] = L"OrvConformanceOwner";
// How long after "close" the picker's window is watched for going.
constexpr ULONGLONG kHandBackWatchMs = 5000;

std::optional<FILEOPENDIALOGOPTIONS> Flags(const std::wstring& text)
{
    if (text.empty() || text[0] == L'-')
        return std::nullopt;
    wchar_t* end = nullptr;
    unsigned long long value = std::wcstoull(text.c_str(), &end, 0);
    if (*end != L'\0' || value > 0xFFFFFFFFull)
        return std::nullopt;
    return FILEOPENDIALOGOPTIONS(value);
}

std::wstring InFolder(const std::wstring& path, const std::wstring& folder)
{
    if (orv::IsAbsolutePath(path))
        return path;
    return path == L"." ? folder : folder + L"\\" + path;
}

// The order of what happens after "close", as the system saw it.
struct HandBack
{
    HWND owner = nullptr;
    HWND picker = nullptr;
    bool shown = false;
    bool events = false;
    bool pickerGone = false;
    bool handedBack = false;
    bool ownerLater = false;
};
HandBack* watching = nullptr;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG, DWORD, DWORD)
{
    if (!watching || object != OBJID_WINDOW)
        return;
    if (event == EVENT_SYSTEM_FOREGROUND && window == watching->owner)
        (watching->pickerGone ? watching->ownerLater : watching->handedBack) = true;
    else if ((event == EVENT_OBJECT_DESTROY || (event == EVENT_OBJECT_HIDE && watching->shown)) &&
             window == watching->picker)
        watching->events = watching->pickerGone = true;
}

LRESULT CALLBACK OwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

Taken TakeHostOption(const std::vector<std::wstring>& args, size_t& i, DialogOptions& options)
{
    const std::wstring& word = args[i];
    bool hasValue = i + 1 < args.size();
    if (word == L"--folders")
        options.added |= FOS_PICKFOLDERS;
    else if (word == L"--multi")
        options.added |= FOS_ALLOWMULTISELECT;
    else if (word == L"--owner")
        options.owner = true;
    else if (word == L"--options")
    {
        if (!hasValue || !(options.options = Flags(args[i + 1])))
            return Taken::Bad;
        ++i;
    }
    else if (word == L"--root" || word == L"--places")
    {
        if (!hasValue || args[i + 1].empty())
            return Taken::Bad;
        if (word == L"--root")
            options.root = args[++i];
        else
            options.places.push_back(args[++i]);
    }
    else if (word == L"--protocol")
    {
        // Any one field: the point is what a file manager does with a number it does not speak.
        if (!hasValue || args[i + 1].empty())
            return Taken::Bad;
        options.protocol = orv::ToUtf8(args[++i]);
    }
    else
        return Taken::No;
    return Taken::Yes;
}

void ApplyHostOptions(orv::FileDialog& dialog, const DialogOptions& options, const std::wstring& folder)
{
    FILEOPENDIALOGOPTIONS flags = 0;
    dialog.GetOptions(&flags);
    dialog.SetOptions(options.options.value_or(flags) | options.added);
    if (!options.root.empty())
    {
        if (orv::ComPtr<IShellItem> root = orv::PathToItem(InFolder(options.root, folder)))
            dialog.SetNavigationRoot(root.Get());
    }
    for (const std::wstring& place : options.places)
    {
        if (orv::ComPtr<IShellItem> item = orv::PathToItem(InFolder(place, folder)))
            dialog.AddPlace(item.Get(), FDAP_BOTTOM);
    }
}

std::string RewriteRequest(const std::string& request, const DialogOptions& options)
{
    if (!options.protocol)
        return request;
    std::string rewritten;
    size_t start = 0;
    while (start < request.size())
    {
        size_t end = request.find('\n', start);
        end = end == std::string::npos ? request.size() : end + 1;
        std::string line = request.substr(start, end - start);
        if (orv::DecodeMessage(line.substr(0, line.find('\n')))[0] == "protocol")
            line = orv::EncodeMessage({"protocol", *options.protocol});
        rewritten += line;
        start = end;
    }
    return rewritten;
}

OwnerWindow::OwnerWindow(bool wanted)
{
    if (!wanted)
        return;
    WNDCLASSEXW type = {};
    type.cbSize = sizeof type;
    type.lpfnWndProc = OwnerProcedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = kOwnerClass;
    RegisterClassExW(&type);
    window_ = CreateWindowExW(0, kOwnerClass, L"orv conformance owner", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 320, 200, nullptr, nullptr, type.hInstance, nullptr);
    if (window_)
    {
        ShowWindow(window_, SW_SHOWNORMAL);
        SetForegroundWindow(window_);
    }
}

OwnerWindow::~OwnerWindow()
{
    if (window_)
        DestroyWindow(window_);
}

void OwnerWindow::JudgeHandBack(HWND window, Report& report)
{
    if (!window_ || !window)
        return;
    if (GetForegroundWindow() == window_)
    {
        report.Info("foreground", "the owner had the foreground already at \"close\" (the picker's window "
                                  "never took it): nothing to hand back");
        return;
    }
    HandBack seen;
    seen.owner = window_;
    seen.picker = GetAncestor(window, GA_ROOT);
    DWORD picker = 0;
    GetWindowThreadProcessId(seen.picker, &picker);
    // Out of context, the events arrive in the order they happened, which no poll could tell apart
    // when the hand-back and the window's end come in one go.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                         OnWinEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    HWINEVENTHOOK ends = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_HIDE, nullptr, OnWinEvent, picker,
                                         0, WINEVENT_OUTOFCONTEXT);
    // A picker that never showed its window has gone only once the window is destroyed.
    const bool shown = seen.shown = IsWindowVisible(seen.picker);
    watching = &seen;
    ULONGLONG until = GetTickCount64() + kHandBackWatchMs;
    ULONGLONG goneAt = 0;
    while (GetTickCount64() < until && !seen.pickerGone)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        bool there = IsWindow(seen.picker) && (!shown || IsWindowVisible(seen.picker));
        if (there && GetForegroundWindow() == window_)
            seen.handedBack = true;
        // The events of the window's end may still be on their way.
        if (!there && goneAt == 0)
            goneAt = GetTickCount64();
        if (goneAt && GetTickCount64() >= goneAt + 500)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    watching = nullptr;
    if (hook)
        UnhookWinEvent(hook);
    if (ends)
        UnhookWinEvent(ends);
    bool gone = seen.pickerGone || goneAt != 0;
    if (seen.handedBack)
        report.Pass("foreground", "the owner was brought to the foreground at \"close\" before the picker's "
                                  "window went");
    else if (!gone)
        report.Info("foreground", "the picker's window was still there " + std::to_string(kHandBackWatchMs) +
                                      " ms after \"close\"; the hand-back was not seen");
    else if (!seen.events)
        report.Info("foreground", "the picker's window went without the owner seen in the foreground, but "
                                  "the system reported no event to tell the order by");
    else
        report.Fail("foreground", std::string("the picker's window went at \"close\" before the owner was "
                                              "brought to the foreground") +
                                      (seen.ownerLater ? " (the system activated it afterwards)" : "") +
                                      "; the file manager must hand the foreground back while it still "
                                      "has it (6.8), or the host is left behind other windows");
}

} // namespace conformance
