// The private pipe of one run: its name, the counter in that name, its access list, and the wait for
// its client. Both a started file manager and a resident that took the Show connect to one.
#pragma once

#include "base/raii.h"

#include <windows.h>

#include <functional>
#include <string>

namespace orv
{

// Incremented once per private pipe; the new value names the pipe. A hand-off that did not serve
// and the start that follows it make one each, so no two pipes of this process share a name.
extern volatile LONG PrivatePipeCounter;

// How long a started file manager has to connect, and how often the wait looks at the clock.
inline constexpr DWORD kConnectLimitMs = 15000;
inline constexpr DWORD kConnectPollMs = 200;
// Our outgoing buffer holds a large control batch whole, so its one write is taken at once; under
// Wine each piece that has to wait for the peer costs a round of server calls. Incoming stays small.
inline constexpr DWORD kPipeOutBytes = 1 << 20;
inline constexpr DWORD kPipeInBytes = 65536;

[[nodiscard]] std::wstring FormatPipeName(DWORD processId, DWORD ticks, LONG run);

// A private pipe named with the counter's next value, admitting only this user and SYSTEM. Invalid
// on failure.
[[nodiscard]] UniqueFile CreatePrivatePipe(std::wstring& name);

// The process id of the pipe's client; 0 when none is connected or it cannot be read.
[[nodiscard]] DWORD PipeClientId(HANDLE pipe);
// Another process of this user could have opened the pipe by its name before the file manager did.
[[nodiscard]] bool ClientIs(HANDLE pipe, DWORD processId);

// Stands in for the connect wait's WaitForMultipleObjects (tests).
using ConnectWaitFn = std::function<DWORD(DWORD count, const HANDLE* handles, DWORD milliseconds)>;

// Waits for a client while watching `process`, looking at the clock every kConnectPollMs; false
// when the process exits first, `limitMs` passes or a wait fails (retried at once, it would only
// spin until the limit). Logs why a connect failed.
[[nodiscard]] bool AwaitClient(HANDLE pipe, HANDLE process, DWORD limitMs, const ConnectWaitFn& wait = {});

// One bounded wait for a client, ending early when `process` (or null) ends: the client's process id,
// or 0 when none connected within `limitMs`.
[[nodiscard]] DWORD AwaitClientWithin(HANDLE pipe, HANDLE process, DWORD limitMs);

} // namespace orv
