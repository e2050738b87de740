// Where a shipped program looks for the DLLs it loads by name.
#pragma once

#include <windows.h>

// Only the system folder: a program unpacked into a download folder would otherwise load any DLL of
// that name placed beside it. Called first in main; the DLLs that are not known DLLs are imported by
// delay, so that even they are loaded after it. Process-wide, so it belongs to programs, never to
// the library, which lives in its host's process.
inline void SearchSystemFolderForDlls()
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
