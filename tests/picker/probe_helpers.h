// For the tests that script raw bytes at the library and check that a run leaks no handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvtest
{

// The bytes as lower-case hex digits, the form the stand-in's "raw" command takes.
inline std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
    {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// The values of the next few handles: a leak that does not take the lowest free slot moves one of
// the later ones.
inline std::vector<uintptr_t> HandleSlots()
{
    std::vector<HANDLE> probes;
    std::vector<uintptr_t> values;
    for (int i = 0; i < 8; ++i)
    {
        probes.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        values.push_back(reinterpret_cast<uintptr_t>(probes.back()));
    }
    for (HANDLE probe : probes)
        CloseHandle(probe);
    return values;
}

} // namespace orvtest
