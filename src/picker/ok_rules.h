// What an "ok" may carry on a dialog: the duties the file manager has towards the host's options,
// checked again before a host hears of the choice, since the file manager is another program with
// its own faults. The conformance command judges with the same functions.
#pragma once

#include "text/path_list.h"

#include <shobjidl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace orv
{

struct OkRules
{
    FILEOPENDIALOGOPTIONS options = 0;
    bool save = false;
    // The file that the latest "overwrite" since the previous "ok" named, when its reply let the file
    // manager go on ("accept" or "ask"); empty when there was none.
    std::wstring overwriteAllowed;
};

// Why an "ok" is refused: a log line's format with one %u (a path's place, counting from 1, or the
// count), and that number. A null format: no fault.
struct OkFault
{
    const char* format = nullptr;
    unsigned number = 0;
    explicit operator bool() const noexcept { return format != nullptr; }
};

// Whether the file manager may ask the overwrite question on such a dialog at all.
bool AsksOverwrite(const OkRules& rules) noexcept;

// Costs nothing per path, so it comes before the paths are read: too many paths for the dialog.
OkFault CountFault(const OkRules& rules, std::size_t count) noexcept;

// The paths in their stored form, without the file system: the computer folder where only
// file-system paths may be chosen.
OkFault FormFault(const OkRules& rules, const PathList& paths) noexcept;

// Called between paths while the file system is asked; false stops the check (the run is ending).
class OkPacer
{
  public:
    virtual bool KeepGoing() = 0;

  protected:
    ~OkPacer() = default;
};

// The duties that need the file system, path by path, in the host's view of each path: folders
// where files are chosen and the reverse, missing folders and files, read-only files, and files
// that exist on a save that asks before overwriting unless the file manager asked about that file.
// `attributes` receives each path's attributes (INVALID_FILE_ATTRIBUTES when it does not exist), so
// that the shell need not ask again. `stopped` tells a check the pacer ended from a fault.
OkFault FileSystemFault(const OkRules& rules, const PathList& paths, std::vector<DWORD>& attributes,
                        OkPacer& pacer, bool& stopped);

} // namespace orv
