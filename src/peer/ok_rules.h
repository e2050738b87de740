// What an "ok" may carry on a dialog: the duties the file manager has towards the host's options,
// checked again before a host hears of the choice, since the file manager is another program with
// its own faults. The conformance command judges with the same functions.
#pragma once

#include "shell/shell_items.h"
#include "text/path_list.h"

#include <shobjidl.h>

#include <cstddef>
#include <string>
#include <string_view>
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

// What the file manager learns of a refused "ok", so that it can tell its user: one kind per duty.
enum class OkRefusal
{
    Count,    // no path, or more than the dialog takes
    Form,     // a text that is no path of the wire's form
    TooLong,  // MAX_PATH or more characters, in the wire's form or in the host's view
    ThisPc,   // the computer folder where only file-system paths may be chosen
    Folder,   // a folder where files are chosen
    File,     // a file where folders are chosen
    NoFolder, // the folder it lies in does not exist
    Missing,  // it does not exist
    ReadOnly, // an existing read-only file
    Exists,   // an existing file that the overwrite question did not clear
    Item,     // the shell makes of it an item that names something else
    Link,     // a shortcut whose target cannot be read, or is no path of the wire's form
    Host,     // the host refused it in OnFileOk
};

// The word of `reply ok refuse <word>`; the one place where a refusal gets its word.
const char* RefusalWord(OkRefusal refusal) noexcept;

// Why an "ok" is refused: a log line's format with one %u (a path's place, counting from 1, or the
// count), that number, and the kind the file manager is told. A null format: no fault.
struct OkFault
{
    const char* format = nullptr;
    unsigned number = 0;
    OkRefusal refusal = OkRefusal::Count;
    explicit operator bool() const noexcept { return format != nullptr; }
};

// Whether the file manager may ask the overwrite question on such a dialog at all.
bool AsksOverwrite(const OkRules& rules) noexcept;

// Costs nothing per path, so it comes before the paths are read: too many paths for the dialog.
[[nodiscard]] OkFault CountFault(const OkRules& rules, std::size_t count) noexcept;

// The field at `place` (counting from 1) is no path of the wire's form: too long, or of another form.
[[nodiscard]] OkFault PathFault(std::wstring_view text, unsigned place) noexcept;

// The paths in their stored form, without the file system: the computer folder where only
// file-system paths may be chosen.
[[nodiscard]] OkFault FormFault(const OkRules& rules, const PathList& paths) noexcept;

// Called between paths while the file system is asked; false stops the check (the run is ending).
class OkPacer
{
  public:
    [[nodiscard]] virtual bool KeepGoing() = 0;

  protected:
    ~OkPacer() = default;
};

// What a check that asks the file system found.
struct FileSystemCheck
{
    OkFault fault;
    bool stopped = false; // the pacer ended the check before any fault: nothing is answered
};

// Shortcuts handed over as their targets, as the platform's dialog does unless the host set
// FOS_NODEREFERENCELINKS: each path naming an existing .lnk file is replaced in `paths` by the target
// the link stores (read, never resolved or written), which the later checks judge and the host gets.
// `sent` then receives the paths as the file manager sent them, for the overwrite question; it stays
// empty when no path was replaced. A name ending in .lnk that is no file is judged as itself.
[[nodiscard]] FileSystemCheck FollowShortcuts(const OkRules& rules, PathList& paths, PathList& sent,
                                              OkPacer& pacer);

// The duties that need the file system, path by path, in the host's view of each path: a path too
// long in that view (a 32-bit host names System32's files through the longer Sysnative), folders
// where files are chosen and the reverse, missing folders and files, read-only files, and files
// that exist on a save that asks before overwriting unless the file manager asked about that file.
// `attributes` receives each path's attributes (INVALID_FILE_ATTRIBUTES when it does not exist), so
// that the shell need not ask again. The overwrite question is judged against `sent` where it is not
// empty (the paths before FollowShortcuts replaced any). The attributes come from `plan` where given
// (a plan of these paths).
[[nodiscard]] FileSystemCheck CheckFileSystem(const OkRules& rules, const PathList& paths,
                                              std::vector<DWORD>& attributes, OkPacer& pacer,
                                              const PathList& sent = {}, FolderPlan* plan = nullptr);

// No shell item names exactly the path at `place`.
[[nodiscard]] OkFault ItemFault(unsigned place) noexcept;

} // namespace orv
