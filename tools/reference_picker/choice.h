// What the user's confirmation means under the host's option flags: the paths "ok" will carry, a
// folder to open instead, a question for the user, or a refusal with its reason.
#pragma once

#include "dialog_state.h"

#include <string>
#include <vector>

namespace reference
{

struct Verdict
{
    enum class Kind
    {
        Accept,
        // A folder was confirmed where files are picked: the picker opens it instead.
        Navigate,
        // FOS_CREATEPROMPT: the file does not exist; ask before accepting.
        AskCreate,
        Refuse,
    };
    Kind kind = Kind::Refuse;
    // Absolute, with the default extension applied; for Navigate the folder.
    std::vector<std::wstring> paths;
    std::wstring reason;
};

// Names are what the user typed or selected: relative to the current folder, or absolute.
Verdict Decide(const DialogState& state, const std::vector<std::wstring>& names);

// The name box's text split into names: "a.txt" "b.txt" gives two, anything else one.
std::vector<std::wstring> NamesInBox(const std::wstring& text);

// FOS_OVERWRITEPROMPT on a save of a file that exists.
bool NeedsOverwriteQuestion(const DialogState& state, const std::wstring& path);

} // namespace reference
