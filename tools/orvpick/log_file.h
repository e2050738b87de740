// The file that "Log" names, as reset judges it before removing it and log before taking it: only a
// file that orvpicker's log may have written is removed.
#pragma once

#include "base/raii.h"

#include <windows.h>

#include <string>

namespace orvpick
{

enum class LogFileUse
{
    Take,   // the file the library would write: through a link, as it opens it
    Report, // the name itself, never what a link in its place points to
    Remove, // the same, open for deletion
};

struct LogFile
{
    // Why it did not open; ERROR_SUCCESS when it did.
    DWORD error = ERROR_SUCCESS;
    bool missing = false;
    bool folder = false;
    bool onDisk = false;
    // A link in the path's last step (not with Take), as the system or Wine shows it.
    bool link = false;
    // Empty, or starting with the line each process writes first to its log.
    bool orvpickers = false;
    orv::UniqueFile file;
};

LogFile OpenLogFile(const std::wstring& path, LogFileUse use);

// Why reset keeps a file that opened but is not orvpicker's log to remove; empty when it is.
std::wstring WhyNotRemoved(const LogFile& log);

} // namespace orvpick
