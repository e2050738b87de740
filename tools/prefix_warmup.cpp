// Creates and destroys one window, so that Wine starts its desktop process with this program's
// (null) streams rather than with a test runner's.
#include <windows.h>

int main()
{
    HWND window = CreateWindowExW(0, L"STATIC", L"warmup", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window)
        DestroyWindow(window);
    return 0;
}
