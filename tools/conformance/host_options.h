// What a host may set on its dialog beyond the check's own defaults, from the command line: the
// option flags, a navigation root, added places, a real owner window, and the request's protocol
// number. Parsed by the command, set on the dialog and the request by the conversation.
#pragma once

#include "report.h"

#include "server/file_dialog.h"

#include <windows.h>
#include <shobjidl.h>

#include <optional>
#include <string>
#include <vector>

namespace conformance
{

struct DialogOptions
{
    // --options: the host's SetOptions word, whole; unset leaves the mode's defaults.
    std::optional<FILEOPENDIALOGOPTIONS> options;
    // --folders, --multi: added to that word.
    FILEOPENDIALOGOPTIONS added = 0;
    // Relative folders are taken inside the check's start folder.
    std::wstring root;
    std::vector<std::wstring> places;
    bool owner = false;
    // --protocol: the request's "protocol" field instead of the library's.
    std::optional<std::string> protocol;
};

enum class Taken
{
    No,  // not a host option
    Yes, // taken, with its value; `i` is on its last word
    Bad, // a host option with a missing or bad value
};
Taken TakeHostOption(const std::vector<std::wstring>& args, size_t& i, DialogOptions& options);

// The words of the usage line.
inline constexpr char kHostOptionsUsage[] =
    "[--options <flags>] [--folders] [--multi] [--root <folder>] [--places <folder>]... [--owner]\n"
    "                       [--protocol <n>]";

// On the dialog before its Show; `folder` is the check's start folder.
void ApplyHostOptions(orv::FileDialog& dialog, const DialogOptions& options, const std::wstring& folder);

// The request as the library wrote it, but for the protocol line --protocol names.
std::string RewriteRequest(const std::string& request, const DialogOptions& options);

// A visible top-level window of this process that a Show names as its owner, made with --owner;
// the foreground's hand-back at "close" is judged against it.
class OwnerWindow
{
  public:
    explicit OwnerWindow(bool wanted);
    ~OwnerWindow();
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;

    HWND get() const { return window_; }
    // Right after "close" was written: whether the owner became the foreground window while the
    // picker's `window` was still there, reported as the "foreground" check. Nothing without an owner.
    void JudgeHandBack(HWND window, Report& report);

  private:
    HWND window_ = nullptr;
};

} // namespace conformance
