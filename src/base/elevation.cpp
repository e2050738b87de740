#include "base/elevation.h"

#include "base/token_facts.h"

namespace orv
{

bool IsElevatedProcess() noexcept
{
    bool elevated = true;
    if (!ReadProcessElevation(GetCurrentProcess(), elevated))
        return true;
    return elevated;
}

} // namespace orv
