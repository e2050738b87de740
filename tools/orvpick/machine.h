// The machine's own processor, which decides what a registration of the x64 library does there.
#pragma once

#include <string>

namespace orvpick
{

// Whether Windows runs on an Arm64 processor, by IsWow64Process2's native machine (a system without
// it is not Arm64). ORVPICK_NATIVE_MACHINE=arm64, which the tests set, makes it so, and the command
// says so on its first call: the variable can only add a refusal, never lift one.
bool Arm64Machine();

// The native machine as a user names it: "x64", "Arm64", "x86", or "unknown (0x...)".
std::wstring NativeMachineName();

// What a registration of the x64 library for 64-bit programs does on Arm64, as register refuses it
// and status warns of it.
std::wstring Arm64Consequence();

} // namespace orvpick
