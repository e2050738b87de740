// The name under which a client's folder is remembered.
#include "folders/client_key.h"
#include "folders/host_program.h"
#include "server/file_dialog.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace
{

TEST(ClientKey, GuidTextWhenOneWasSet)
{
    auto* dialog = new orv::FileDialog(false);
    dialog->SetClientGuid({0xABCDEF01, 0x2345, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}});
    EXPECT_EQ(orv::ClientKey(dialog->Parts().settings), L"{ABCDEF01-2345-6789-ABCD-EF0123456789}");
    dialog->Release();
}

// Run by the next test as a copy of this program under a mixed-case name.
TEST(ClientKey, ChildSeesItsLowerCasedFileName)
{
    if (GetEnvironmentVariableW(L"ORVTEST_CLIENT_KEY_CHILD", nullptr, 0) == 0)
        GTEST_SKIP() << "runs only as the child of ProgramNameIsLowerCasedWithoutItsFolder";
    auto* dialog = new orv::FileDialog(true);
    EXPECT_EQ(orv::ClientKey(dialog->Parts().settings), L"my editor.exe");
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
    long code = orvtest::RunAndWait(
        L"\"" + copy + L"\" --gtest_filter=ClientKey.ChildSeesItsLowerCasedFileName", 60000);
    SetEnvironmentVariableW(L"ORVTEST_CLIENT_KEY_CHILD", nullptr);
    EXPECT_EQ(code, 0);
}

// GetModuleFileNameW as the platform has it: a buffer too small gets the path cut, terminated by
// newer versions and not by older ones, and the count of units stored.
std::wstring fakePath;
bool fakeTerminates = true;
DWORD WINAPI FakeModuleFileName(HMODULE, LPWSTR buffer, DWORD units)
{
    if (fakePath.size() < units)
    {
        wcscpy(buffer, fakePath.c_str());
        return DWORD(fakePath.size());
    }
    size_t kept = fakeTerminates ? units - 1 : units;
    wmemcpy(buffer, fakePath.data(), kept);
    if (fakeTerminates)
        buffer[kept] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return units;
}

TEST(ClientKey, ExecutablePathIsReadWholeWhateverItsLength)
{
    for (bool terminates : {true, false})
    {
        fakeTerminates = terminates;
        for (size_t length : {10, 259, 260, 261, 520, 521, 5000, 32767})
        {
            // A cut on a backslash would give an empty name, a cut elsewhere part of a folder's name.
            fakePath = L"C:";
            while (fakePath.size() + 12 < length)
                fakePath += L"\\" + std::wstring(std::min<size_t>(80, length - fakePath.size() - 13), L'd');
            fakePath += L"\\" + std::wstring(length - fakePath.size() - 1, L'e');
            ASSERT_EQ(fakePath.size(), length);
            EXPECT_EQ(orv::ModulePath(nullptr, FakeModuleFileName), fakePath) << length << " " << terminates;
        }
        fakePath = std::wstring(40000, L'x');
        EXPECT_EQ(orv::ModulePath(nullptr, FakeModuleFileName), L"") << "longer than any path";
    }
    EXPECT_EQ(orv::ModulePath(reinterpret_cast<HMODULE>(1)), L"") << "no such module";
}

} // namespace
