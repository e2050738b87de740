// Class and interface identifiers that mingw-w64's headers do not give as constants.
#pragma once

#include <windows.h>

namespace orv
{

inline constexpr CLSID kClsidFileOpenDialog = {
    0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
inline constexpr CLSID kClsidFileSaveDialog = {
    0xC0B4E2F3, 0xBA21, 0x4773, {0x8D, 0xBA, 0x33, 0x5E, 0xC9, 0x46, 0xEB, 0x8B}};

// The system dialog answers this second customisation IID with its IFileDialogCustomize pointer, and
// hosts written against it query for it.
inline constexpr IID kIidFileDialogCustomizeAlt = {
    0x8016B7B3, 0x3D49, 0x4504, {0xA0, 0xAA, 0x2A, 0x37, 0x49, 0x4E, 0x60, 0x6F}};

} // namespace orv
