// The stand-in's window.
#include "window_pump.h"

namespace standin
{

HWND StandinWindow()
{
    static HWND window = [] {
        WNDCLASSEXW type = {};
        type.cbSize = sizeof type;
        type.lpfnWndProc = DefWindowProcW;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"OrvStandinWindow";
        RegisterClassExW(&type);
        return CreateWindowExW(0, type.lpszClassName, L"orv stand-in", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 400, 300, nullptr, nullptr, type.hInstance, nullptr);
    }();
    return window;
}

} // namespace standin
