// Pairs an own sink cookie with the cookie the system dialog gave for the same sink.
#pragma once

#include <windows.h>

namespace orv
{

struct CookiePair
{
    DWORD own = 0;
    DWORD system = 0;
};

} // namespace orv
