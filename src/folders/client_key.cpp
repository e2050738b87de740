// The identity of the client application under which its last folder is remembered.
#include "folders/host_program.h"
#include "picker/utf.h"
#include "server/file_dialog.h"
#include "server/log.h"

namespace orv
{

std::wstring FileDialog::ClientKey() const
{
    if (hasClientGuid)
        return ToUtf16(GuidToText(clientGuid));
    return HostProgramKey();
}

} // namespace orv
