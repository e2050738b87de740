#include "machine.h"

#include "output.h"

#include <windows.h>

namespace orvpick
{

namespace
{

constexpr wchar_t kSeam[] = L"ORVPICK_NATIVE_MACHINE";

// Looked up: Windows before 10 version 1709 has no IsWow64Process2.
USHORT NativeMachine()
{
    using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    auto query = kernel32 ? reinterpret_cast<IsWow64Process2Function>(
                                reinterpret_cast<void*>(GetProcAddress(kernel32, "IsWow64Process2")))
                          : nullptr;
    USHORT process = 0;
    USHORT native = IMAGE_FILE_MACHINE_UNKNOWN;
    if (!query || !query(GetCurrentProcess(), &process, &native))
        return IMAGE_FILE_MACHINE_UNKNOWN;
    return native;
}

bool SeamSaysArm64()
{
    wchar_t value[16];
    DWORD units = GetEnvironmentVariableW(kSeam, value, 16);
    if (units == 0 || units >= 16 || CompareStringOrdinal(value, int(units), L"arm64", 5, TRUE) != CSTR_EQUAL)
        return false;
    static bool noted = false;
    if (!noted)
        Print(std::wstring(L"note: ") + kSeam + L"=arm64 is set: this command takes the machine for Arm64");
    noted = true;
    return true;
}

} // namespace

bool Arm64Machine()
{
    return SeamSaysArm64() || NativeMachine() == IMAGE_FILE_MACHINE_ARM64;
}

std::wstring NativeMachineName()
{
    if (SeamSaysArm64())
        return L"Arm64";
    USHORT machine = NativeMachine();
    switch (machine)
    {
    case IMAGE_FILE_MACHINE_AMD64:
        return L"x64";
    case IMAGE_FILE_MACHINE_ARM64:
        return L"Arm64";
    case IMAGE_FILE_MACHINE_I386:
        return L"x86";
    default:
        return L"unknown (0x" + Hex(machine).substr(4) + L")";
    }
}

std::wstring Arm64Consequence()
{
    return L"x64 programs and native Arm64 programs share one 64-bit registry view, and an Arm64 program "
           L"cannot load the x64 orvpicker.dll, so a registration of it for 64-bit programs would very "
           L"likely make the Open and Save dialogs of native Arm64 programs fail";
}

} // namespace orvpick
