// The DLL entry point and the two exports. Their declarations come from the SDK headers, without
// noexcept; nothing in them can throw.
#include "base/module_state.h"
#include "server/class_ids.h"
#include "server/factory.h"

using namespace orv;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) noexcept
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        ModuleInstance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    Factory* factory = nullptr;
    if (IsEqualCLSID(rclsid, kClsidFileOpenDialog))
        factory = &OpenFactory;
    else if (IsEqualCLSID(rclsid, kClsidFileSaveDialog))
        factory = &SaveFactory;
    else
    {
        if (ppv)
            *ppv = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    if (!ppv)
        return E_POINTER;
    // Same answer and the same lock as the factory's own QueryInterface.
    return factory->QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    if (LiveObjectCount != 0 || ModuleLockCount != 0 || OpenFactory.IsReferenced() ||
        SaveFactory.IsReferenced())
        return S_FALSE;
    return S_OK;
}
