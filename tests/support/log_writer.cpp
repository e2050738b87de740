// Writes numbered log lines through the library's log, for tests of processes sharing one file:
//   log_writer TAG COUNT
// or holds a log gate (the mutex GATE) as a writer stuck in its write would: takes it, sets the event
// EVENT, and lets it go when the event EVENT-release is set (or after a minute):
//   log_writer hold EVENT GATE
#include "base/log.h"
#include "base/raii.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

int HoldGate(const char* eventName, const char* gateName)
{
    orv::UniqueHandle gate(CreateMutexA(nullptr, FALSE, gateName));
    orv::UniqueHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName));
    orv::UniqueHandle release(OpenEventA(SYNCHRONIZE, FALSE, (std::string(eventName) + "-release").c_str()));
    if (!gate || !ready || !release || WaitForSingleObject(gate.get(), 10000) != WAIT_OBJECT_0)
        return 3;
    SetEvent(ready.get());
    WaitForSingleObject(release.get(), 60000);
    ReleaseMutex(gate.get());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    if (std::strcmp(argv[1], "hold") == 0)
        return argc < 4 ? 2 : HoldGate(argv[2], argv[3]);
    const char* tag = argv[1];
    int count = std::atoi(argv[2]);
    // Long enough that a line written in two pieces would show up torn.
    std::string padding(200, '.');
    for (int i = 0; i < count; ++i)
        orv::WriteLog("%s %05d %s end", tag, i, padding.c_str());
    return 0;
}
