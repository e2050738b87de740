#include "folders/show_choice.h"

#include "base/user_registry.h"

#include <windows.h>

namespace orv
{

namespace
{

[[nodiscard]] bool ReadDword(const wchar_t* subkey, const wchar_t* name, DWORD& value)
{
    DWORD bytes = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, subkey, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) ==
           ERROR_SUCCESS;
}

} // namespace

bool IsProgramRuleName(std::wstring_view name)
{
    return !name.empty() && name.size() <= MAX_PATH && name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

ProgramRule ReadProgramRule(const std::wstring& program)
{
    DWORD value = 0;
    if (!IsProgramRuleName(program) || !ReadDword(kProgramsKey, program.c_str(), value))
        return ProgramRule::None;
    if (value == 0)
        return ProgramRule::SystemDialog;
    if (value == 1)
        return ProgramRule::Picker;
    return ProgramRule::None;
}

bool ReadDisabled()
{
    DWORD value = 0;
    return ReadDword(kSettingsKey, L"Disabled", value) && value != 0;
}

DialogChoice ChooseDialog(const std::wstring& program)
{
    ProgramRule rule = ReadProgramRule(program);
    if (rule != ProgramRule::None)
        return {rule == ProgramRule::Picker, rule};
    return {!ReadDisabled(), ProgramRule::None};
}

const char* ProgramRuleText(ProgramRule rule)
{
    switch (rule)
    {
    case ProgramRule::SystemDialog:
        return "system dialog";
    case ProgramRule::Picker:
        return "picker";
    case ProgramRule::None:
        break;
    }
    return "none";
}

} // namespace orv
