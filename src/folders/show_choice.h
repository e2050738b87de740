// Who serves a Show before the Shift key is looked at: the program's rule under "Programs", else
// "Disabled". The settings command reads the same functions, so its status is what Show does.
#pragma once

#include <string>
#include <string_view>

namespace orv
{

inline constexpr wchar_t kProgramsKey[] = L"Software\\orv\\FilePicker\\Programs";

enum class ProgramRule
{
    None,         // absent or unusable: "Disabled" decides
    SystemDialog, // DWORD 0
    Picker,       // DWORD 1, even under "Disabled"
};

// Whether the text can name a program's rule: a file name (no path), not empty, at most MAX_PATH
// units. Names are compared as lower-case host program keys.
bool IsProgramRuleName(std::wstring_view name);

// The rule stored for the program; a bad name, type or value, or an unreadable key, reads as none.
ProgramRule ReadProgramRule(const std::wstring& program);

// The DWORD "Disabled" is non-zero; any failure reads as 0.
bool ReadDisabled();

struct DialogChoice
{
    bool picker = true;
    ProgramRule rule = ProgramRule::None; // the rule that decided; None when "Disabled" did
};

[[nodiscard]] DialogChoice ChooseDialog(const std::wstring& program);

// "system dialog" or "picker", as the log and the settings command name a rule.
const char* ProgramRuleText(ProgramRule rule);

} // namespace orv
