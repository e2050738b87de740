// What the load tests watch while a run goes on: the host's timer and the memory committed.
#pragma once

#include "support/leak_probe.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <thread>

namespace orvtest
{

// The longest stretch without a tick of the host's timer, from its start to its end.
struct TimerGaps
{
    ULONGLONG last = 0;
    ULONGLONG longest = 0;
    int ticks = 0;
};
// ORV_LOAD_SCALE multiplies the load runs' sizes (the soak command sets it); 1 unless a positive number.
inline int Scale()
{
    const char* text = std::getenv("ORV_LOAD_SCALE");
    int scale = text ? std::atoi(text) : 1;
    return scale > 0 ? scale : 1;
}

inline TimerGaps timerGaps;
inline void CALLBACK NoteTick(HWND, UINT, UINT_PTR, DWORD)
{
    ULONGLONG now = GetTickCount64();
    timerGaps.longest = std::max(timerGaps.longest, now - timerGaps.last);
    timerGaps.last = now;
    ++timerGaps.ticks;
}

// The most memory the process commits beyond what it held at the start, sampled by a thread of its
// own: Wine's peak counter does not follow short-lived allocations.
class PeakSampler
{
  public:
    PeakSampler() : start_(PagefileUsage()), peak_(start_)
    {
        thread_ = std::thread([this] {
            while (!stop_)
            {
                peak_ = std::max(peak_.load(), PagefileUsage());
                Sleep(0);
            }
        });
    }
    ~PeakSampler() { Stop(); }
    double Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return double(peak_) - double(start_);
    }

  private:
    size_t start_;
    std::atomic<size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace orvtest
