// The conversation after the connection, held as the library holds it: the request, then waiting
// for "ready", the answer and the replies, then "close".
#pragma once

#include "report.h"

#include "wire/pipe_channel.h"

#include <string>

namespace conformance
{

struct Settings
{
    bool save = false;
    // How long after "ready" a program that does not answer by itself is given before "close".
    DWORD holdMs = 3000;
    // The start folder; it holds a.txt, b.txt and the folder docs.
    std::wstring folder;
};

void Converse(orv::PipeChannel& channel, HANDLE process, const Settings& settings, Report& report);

} // namespace conformance
