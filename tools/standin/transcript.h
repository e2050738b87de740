// The record a test reads back: every message received, in wire form, and every event as "# ...".
#pragma once

#include "base/raii.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace standin
{

class Transcript
{
  public:
    Transcript();
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // Later lines go to `path`, appended. False when it cannot be opened; lines are then dropped.
    bool Open(const std::wstring& path);
    // Lines before the first Open are dropped.
    void Line(std::string_view text);
    void Event(std::string_view text);

  private:
    // The watchdog's thread writes too.
    SRWLOCK lock_ = SRWLOCK_INIT;
    orv::UniqueFile file_;
};

} // namespace standin
