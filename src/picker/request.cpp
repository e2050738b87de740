// The setup messages that open the picker, in their fixed order; empty optional texts are left out.
#include "picker/request.h"

#include "folders/host_program.h"
#include "shell/shell_items.h"
#include "text/utf.h"
#include "wire/protocol_version.h"

namespace orv
{

namespace
{

void AppendIfSet(std::string& batch, const char* verb, const std::wstring& text)
{
    if (!text.empty())
        AppendMessage(batch, {verb, ToUtf8(text)});
}

} // namespace

std::string RequestBatch(const DialogSettings& settings, const PickerResults& results, HWND owner)
{
    std::string batch;
    // First, so that a file manager knows what it reads; one that does not know the verb ignores it.
    AppendMessage(batch, {"protocol", DecimalText(kProtocolVersion)});
    AppendMessage(batch, {"mode", settings.isSave() ? "save" : "open"});
    AppendMessage(batch, {"client", ToUtf8(HostProgramName())});
    AppendMessage(batch, {"owner", DecimalText(uint64_t(reinterpret_cast<uintptr_t>(owner)))});
    // The width of the host, whose handles and view of System32 the file manager may need to know.
    AppendMessage(batch, {"host", DecimalText(uint32_t(sizeof(void*) * 8))});
    AppendMessage(batch, {"options", HexText(settings.options())});
    AppendIfSet(batch, "title", settings.title());
    AppendIfSet(batch, "ok", settings.okLabel());
    AppendIfSet(batch, "cancel", settings.cancelLabel());
    AppendIfSet(batch, "namelabel", settings.fileNameLabel());
    AppendIfSet(batch, "defext", settings.defaultExtension());
    AppendMessage(batch, {"folder", ToUtf8(results.pickerFolder())});
    AppendMessage(batch, {"filename", ToUtf8(settings.fileName())});
    if (!settings.fileTypes().empty())
    {
        PickerMessage types{"types"};
        for (const FileType& type : settings.fileTypes())
        {
            types.push_back(ToUtf8(type.name));
            types.push_back(ToUtf8(type.spec));
        }
        AppendMessage(batch, types);
        AppendMessage(batch, {"type", DecimalText(settings.fileTypeIndex())});
    }
    for (const Place& place : settings.places())
    {
        // A place outside the file system cannot be shown by the picker; it is left out.
        std::wstring path = ItemToPath(place.item.Get());
        if (!path.empty())
            AppendMessage(batch, {"place", ToUtf8(path), place.fdap == FDAP_TOP ? "0" : "1"});
    }
    if (IShellItem* root = settings.navigationRoot())
        AppendIfSet(batch, "navroot", ItemToPath(root));
    return batch;
}

} // namespace orv
