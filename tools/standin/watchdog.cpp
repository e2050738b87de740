// A thread that ends the process at its deadline, whatever the script's thread is blocked in.
#include "watchdog.h"

namespace standin
{
namespace
{

SRWLOCK endLock = SRWLOCK_INIT;

} // namespace

void EndProcess(Transcript& transcript, std::string_view event, UINT code)
{
    // Never released: whoever comes second waits here for the end.
    AcquireSRWLockExclusive(&endLock);
    if (!event.empty())
        transcript.Event(event);
    // Not ExitProcess: the other thread may hold the heap's or the loader's lock when it is cut off.
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}

Watchdog::Watchdog(Transcript& transcript, ULONGLONG startTick, ULONGLONG defaultMs)
    : transcript_(transcript), start_(startTick), deadline_(startTick + defaultMs),
      changed_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    orv::UniqueHandle thread(CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr));
}

void Watchdog::Arm(ULONGLONG ms)
{
    deadline_ = start_ + ms;
    SetEvent(changed_.get());
}

DWORD WINAPI Watchdog::Run(void* self)
{
    auto& watchdog = *static_cast<Watchdog*>(self);
    for (;;)
    {
        ULONGLONG now = GetTickCount64();
        ULONGLONG deadline = watchdog.deadline_;
        if (now >= deadline)
            EndProcess(watchdog.transcript_, "watchdog", kExitCode);
        ULONGLONG left = deadline - now;
        WaitForSingleObject(watchdog.changed_.get(), DWORD(left < INFINITE ? left : INFINITE - 1));
    }
}

} // namespace standin
