// A DLL planted beside a program under the name of one it may load: loading it leaves
// "<its path>.loaded" beside it. It also answers the msi.dll functions a program may import, failing
// each, so that a program that imports them from it starts and runs.
#include "base/raii.h"

#include <windows.h>

#include <string>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return TRUE;
    std::wstring mark = std::wstring(path, length) + L".loaded";
    orv::UniqueFile file(CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    return TRUE;
}

// The Msi functions return a Win32 error code; on x86-64 one body serves every signature.
extern "C" UINT PlantedMsiFailure()
{
    return ERROR_NO_MORE_ITEMS;
}
