// What the program rules and "Disabled" read as, bad values included.
#include "folders/show_choice.h"
#include "support/registry_sandbox.h"

#include <gtest/gtest.h>

namespace orvtest
{
namespace
{

TEST(ProgramRuleName, IsAFileNameOfAtMostMaxPathUnits)
{
    const struct
    {
        std::wstring name;
        bool valid;
    } cases[] = {
        {L"notepad.exe", true},
        {L"", false},
        {L"C:\\x\\notepad.exe", false},
        {L"x/notepad.exe", false},
        {L"C:notepad.exe", false},
        {std::wstring(MAX_PATH, L'a'), true},
        {std::wstring(MAX_PATH + 1, L'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::IsProgramRuleName(c.name), c.valid) << c.name.size();
}

void SetValue(const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(ProgramRule, OnlyADwordOfZeroOrOneIsARule)
{
    RegistrySandbox registry;
    EXPECT_EQ(orv::ReadProgramRule(L"tool.exe"), orv::ProgramRule::None) << "no key";
    const DWORD zero = 0;
    const DWORD one = 1;
    const DWORD two = 2;
    const ULONGLONG wide = 0;
    const std::wstring tooLong(MAX_PATH + 1, L'a');
    SetValue(orv::kProgramsKey, L"Tool.EXE", REG_DWORD, &zero, sizeof zero);
    SetValue(orv::kProgramsKey, L"one.exe", REG_DWORD, &one, sizeof one);
    SetValue(orv::kProgramsKey, L"two.exe", REG_DWORD, &two, sizeof two);
    SetValue(orv::kProgramsKey, L"binary.exe", REG_BINARY, &zero, sizeof zero);
    SetValue(orv::kProgramsKey, L"qword.exe", REG_QWORD, &wide, sizeof wide);
    SetValue(orv::kProgramsKey, L"text.exe", REG_SZ, L"1", 4);
    SetValue(orv::kProgramsKey, tooLong.c_str(), REG_DWORD, &zero, sizeof zero);
    const struct
    {
        std::wstring program;
        orv::ProgramRule rule;
    } cases[] = {
        {L"tool.exe", orv::ProgramRule::SystemDialog}, // value names compare without case
        {L"one.exe", orv::ProgramRule::Picker},
        {L"two.exe", orv::ProgramRule::None},
        {L"binary.exe", orv::ProgramRule::None},
        {L"qword.exe", orv::ProgramRule::None},
        {L"text.exe", orv::ProgramRule::None},
        {tooLong, orv::ProgramRule::None},
        {L"", orv::ProgramRule::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::ReadProgramRule(c.program), c.rule) << c.program.substr(0, 20);

    SetValue(L"Software\\orv\\FilePicker", L"Disabled", REG_SZ, L"1", 4);
    EXPECT_FALSE(orv::ReadDisabled()) << "a text is not a DWORD";
    EXPECT_TRUE(orv::ChooseDialog(L"nothing.exe").picker);
}

} // namespace
} // namespace orvtest
