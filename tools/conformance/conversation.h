// The conversation after the connection, held as the library holds it: a real dialog of the library
// sends the request and judges every message, while this side checks what the library does not (the
// framing, the window and its pumping, the pipe), then "close".
#pragma once

#include "host_options.h"
#include "host_sink.h"
#include "report.h"

#include "wire/pipe_channel.h"

#include <functional>
#include <string>
#include <vector>

namespace conformance
{

struct Settings
{
    bool save = false;
    // How long after "ready" a program that does not answer by itself is given before "close".
    DWORD holdMs = 3000;
    // The start folder; it holds a.txt, b.txt and the folder docs.
    std::wstring folder;
    HostOptions host;
    DialogOptions dialog;
    // A resident's session: its own deadline for "ready", its window judged by `judgeWindow` (null
    // when it fails), and a process that is not expected to end at "close".
    bool resident = false;
    std::function<HWND(const std::string& field)> judgeWindow;
};

// True when the pipe stayed open from "ready" until "close".
bool Converse(orv::PipeChannel& channel, HANDLE process, const Settings& settings, Report& report);

// The library's three writes that open a session of the dialog that `settings` makes (the request,
// the control batch and "go"), for a session held without its sinks.
std::vector<std::string> LibraryWrites(const Settings& settings);

// The extension a save's name without one gets (without its dot), by the guide's rule: the selected
// type's when its first pattern is `*.` and a fixed extension, else DefaultExtensionAsExtension's.
// Empty when nothing is added, always so without a default extension.
std::wstring ExtensionToAdd(const std::wstring& defaultExtension, const std::wstring& typeSpec);

// "error 2: the system cannot find the file specified", from the system's own text when it has one.
std::string WindowsError(DWORD error);

} // namespace conformance
