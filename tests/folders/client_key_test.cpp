// The name under which a client's folder is remembered.
#include "server/file_dialog.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace
{

TEST(ClientKey, GuidTextWhenOneWasSet)
{
    auto* dialog = new orv::FileDialog(false);
    dialog->SetClientGuid({0xABCDEF01, 0x2345, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}});
    EXPECT_EQ(dialog->ClientKey(), L"{ABCDEF01-2345-6789-ABCD-EF0123456789}");
    dialog->Release();
}

// Run by the next test as a copy of this program under a mixed-case name.
TEST(ClientKey, ChildSeesItsLowerCasedFileName)
{
    if (GetEnvironmentVariableW(L"ORVTEST_CLIENT_KEY_CHILD", nullptr, 0) == 0)
        GTEST_SKIP() << "runs only as the child of ProgramNameIsLowerCasedWithoutItsFolder";
    auto* dialog = new orv::FileDialog(true);
    EXPECT_EQ(dialog->ClientKey(), L"my editor.exe");
    dialog->Release();
}

TEST(ClientKey, ProgramNameIsLowerCasedWithoutItsFolder)
{
    orvtest::TempDir dir;
    std::wstring copy = dir.File(L"My Editor.EXE");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    SetEnvironmentVariableW(L"ORVTEST_CLIENT_KEY_CHILD", L"1");
    long code = orvtest::RunAndWait(L"\"" + copy + L"\" --gtest_filter=ClientKey.ChildSeesItsLowerCasedFileName",
                                    60000);
    SetEnvironmentVariableW(L"ORVTEST_CLIENT_KEY_CHILD", nullptr);
    EXPECT_EQ(code, 0);
}

} // namespace
