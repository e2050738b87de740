/*
 * Names the registry value that holds a client's last folder and deletes it on request; whoever
 * writes, reads or deletes that value must name it through ClientKey, or they miss each other.
 */
#include "folders/client_key.h"

#include "base/com_boundary.h"
#include "base/log.h"
#include "base/user_registry.h"
#include "dialog/forwarding.h"
#include "folders/host_program.h"
#include "text/utf.h"

namespace orv
{

std::wstring ClientKey(const DialogSettings& settings)
{
    if (const GUID* guid = settings.clientGuid())
        return ToUtf16(GuidToText(*guid));
    return HostProgramKey();
}

HRESULT ClearClientData(const DialogSettings& settings, const SystemDialogPort& system) noexcept
{
    return ComBoundary([&] {
        PassOn(system, [](IFileDialog* attached) { attached->ClearClientData(); });
        UniqueKey key;
        // Opened, not created: without the key there is nothing to forget, and that counts as
        // success.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kFoldersKey, 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
            return S_OK;
        RegDeleteValueW(key.get(), ClientKey(settings).c_str());
        return S_OK;
    });
}

} // namespace orv
