// status's lines on the resident file manager: the one that would serve this token's programs, or
// that none runs, or why the library would refuse the one that does.
#pragma once

#include <string>

namespace orvpick
{

// library64 and library32: the libraries COM gives programs of each view (empty: none of ours).
void PrintResident(bool elevated, const std::wstring& library64, const std::wstring& library32);

} // namespace orvpick
