// orv_standin: a scriptable stand-in for the file manager, started by tests in its place as
//   orv_standin.exe --picker <pipe name> [<script path>]
//   orv_standin.exe --resident [<script path>]
// README.md describes the script language.
#include "runner.h"
#include "script.h"
#include "transcript.h"
#include "watchdog.h"

#include "base/raii.h"
#include "text/utf.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>

namespace
{

constexpr ULONGLONG kDefaultWatchdogMs = 30000;

struct Arguments
{
    std::wstring pipeName;
    std::wstring scriptPath;
};

std::optional<Arguments> ParseArguments()
{
    int count = 0;
    orv::UniqueLocalMem<wchar_t*> owned(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!owned)
        return std::nullopt;
    wchar_t** args = owned.get();
    std::optional<Arguments> parsed;
    if ((count == 3 || count == 4) && std::wstring(args[1]) == L"--picker" && args[2][0] != L'\0')
    {
        parsed.emplace();
        parsed->pipeName = args[2];
        if (count == 4)
            parsed->scriptPath = args[3];
    }
    else if ((count == 2 || count == 3) && std::wstring(args[1]) == L"--resident")
    {
        // A resident has no pipe of its own until a hand-off names one.
        parsed.emplace();
        if (count == 3)
            parsed->scriptPath = args[2];
    }
    return parsed;
}

std::optional<std::string> ReadFileBytes(const std::wstring& path)
{
    orv::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    if (!file)
        return std::nullopt;
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

// Only the transcript commands before the bad line have run, so only they can have named its file.
void RecordBadLine(standin::Transcript& transcript, const standin::Script& script)
{
    for (const standin::Command& command : script.commands)
    {
        if (command.verb == standin::Verb::Transcript)
            transcript.Open(orv::ToUtf16(command.text));
    }
    transcript.Event("bad line " + std::to_string(script.badLine));
}

} // namespace

int main()
{
    ULONGLONG start = GetTickCount64();
    standin::Transcript transcript;
    standin::Watchdog watchdog(transcript, start, kDefaultWatchdogMs);

    std::optional<Arguments> arguments = ParseArguments();
    if (!arguments)
    {
        std::fputs("usage: orv_standin --picker <pipe name> [<script>] | --resident [<script>]\n", stderr);
        standin::EndProcess(transcript, "", standin::kBadInput);
    }
    std::string text;
    if (!arguments->scriptPath.empty())
    {
        std::optional<std::string> bytes = ReadFileBytes(arguments->scriptPath);
        if (!bytes)
        {
            std::fputs("orv_standin: cannot read the script\n", stderr);
            standin::EndProcess(transcript, "", standin::kBadInput);
        }
        text = std::move(*bytes);
    }

    standin::Script script = standin::ParseScript(text);
    if (script.badLine != 0)
    {
        RecordBadLine(transcript, script);
        standin::EndProcess(transcript, "", standin::kBadInput);
    }
    standin::Runner runner(arguments->pipeName, transcript, watchdog);
    standin::EndProcess(transcript, "", runner.Run(script.commands));
}
