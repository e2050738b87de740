// orv_reference: the file manager's side of the picker protocol, complete and by its duties, for a
// person at a console or answering by itself:
//   orv_reference.exe --picker <pipe name> [--choose <name or path>]... [--cancel]
//   orv_reference.exe --resident [--choose <name or path>]... [--cancel] [--most-sessions <n>]
//                     [--request-limit <ms>]
#include "arguments.h"
#include "console.h"
#include "dll_search.h"
#include "link.h"
#include "picker.h"
#include "resident.h"

#include <windows.h>

namespace
{

// Well inside the 15 seconds the library waits for the connection.
constexpr DWORD kConnectBudgetMs = 10000;

} // namespace

int main()
{
    SearchSystemFolderForDlls();
    std::optional<reference::Arguments> arguments =
        reference::ParseArguments(reference::CommandLineArguments());
    if (!arguments)
    {
        reference::Print(
            L"usage: orv_reference --picker <pipe name> [--choose <name or path>]... [--cancel]\n"
            L"       orv_reference --resident [--choose <name or path>]... [--cancel] [--most-sessions <n>]\n"
            L"                     [--request-limit <ms>]\n");
        return reference::kBadCommand;
    }
    if (arguments->resident)
        return reference::RunResident(*arguments);
    // The process the library started connects itself: the library refuses any other client.
    reference::Link link;
    if (DWORD error = link.Connect(arguments->pipeName, kConnectBudgetMs))
    {
        reference::Print(L"orv: cannot open the pipe (error " + std::to_wstring(error) + L")\n");
        return reference::kNoConnection;
    }
    bool interactive =
        arguments->choose.empty() && !arguments->cancel && reference::ConsoleInput::IsInteractive();
    reference::Picker picker(link, *arguments, interactive);
    return picker.Run();
}
