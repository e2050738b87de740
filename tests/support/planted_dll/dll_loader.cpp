// Loads the DLL named by its argument as any program does that never limited its DLL search: the
// test's witness that a DLL planted beside a program is loaded under the test's settings.
#include "base/raii.h"

#include <windows.h>
#include <shellapi.h>

int main()
{
    int count = 0;
    orv::UniqueLocalMem<wchar_t*> words(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!words || count != 2)
        return 2;
    orv::UniqueModule module(LoadLibraryW(words.get()[1]));
    return module ? 0 : 1;
}
