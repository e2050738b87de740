// The setup messages that open the picker, in their fixed order; empty optional texts are left out.
#include "folders/host_program.h"
#include "picker/path_text.h"
#include "picker/shell_items.h"
#include "picker/utf.h"
#include "server/file_dialog.h"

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

std::string FileDialog::RequestBatch(HWND owner) const
{
    std::string batch;
    AppendMessage(batch, {"mode", isSave ? "save" : "open"});
    AppendMessage(batch, {"client", ToUtf8(HostProgramName())});
    AppendMessage(batch, {"owner", DecimalText(uint64_t(reinterpret_cast<uintptr_t>(owner)))});
    AppendMessage(batch, {"options", HexText(options)});
    AppendIfSet(batch, "title", title);
    AppendIfSet(batch, "ok", okLabel);
    AppendIfSet(batch, "cancel", cancelLabel);
    AppendIfSet(batch, "namelabel", fileNameLabel);
    AppendIfSet(batch, "defext", defaultExtension);
    AppendMessage(batch, {"folder", ToUtf8(pickerFolder)});
    AppendMessage(batch, {"filename", ToUtf8(fileName)});
    if (!fileTypes.empty())
    {
        PickerMessage types{"types"};
        for (const FileType& type : fileTypes)
        {
            types.push_back(ToUtf8(type.name));
            types.push_back(ToUtf8(type.spec));
        }
        AppendMessage(batch, types);
        AppendMessage(batch, {"type", DecimalText(fileTypeIndex)});
    }
    for (const Place& place : places)
    {
        // A place outside the file system cannot be shown by the picker; it is left out.
        std::wstring path = ItemToPath(place.item.Get());
        if (!path.empty())
            AppendMessage(batch, {"place", ToUtf8(path), place.fdap == FDAP_TOP ? "0" : "1"});
    }
    if (navigationRoot)
        AppendIfSet(batch, "navroot", ItemToPath(navigationRoot.Get()));
    return batch;
}

} // namespace orv
