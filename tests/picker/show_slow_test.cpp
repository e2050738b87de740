// A file manager that connects but never says "ready": after the limit it is ended and the system
// dialog serves the call. Its own program, since it waits out the limit.
#include "support/show_fixture.h"

#include <tlhelp32.h>

namespace
{

bool ProcessNamed(const std::wstring& name)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        found = _wcsicmp(entry.szExeFile, name.c_str()) == 0;
    CloseHandle(snapshot);
    return found;
}

class ShowSlow : public orvtest::ShowFixture
{
};

TEST_F(ShowSlow, NeverReadyIsEndedAndTheSystemDialogServes)
{
    orv::FileDialog* dialog = NewDialog();
    Script({"sleep 25000"});
    // A copy under a name of its own, so its end can be told from other tests' stand-ins.
    orvtest::TempDir dir;
    std::wstring name = L"never-ready-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    ASSERT_TRUE(CopyFileW(orvtest::StandinScript::ExePath().c_str(), dir.File(name).c_str(), FALSE));
    SetEnvironmentVariableW(L"ORVPICK_EXE", dir.File(name).c_str());

    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(dialog->Show(nullptr), E_ABORT) << "the closing sink ended the system dialog";
    printf("fallback after %llu ms\n", GetTickCount64() - start);
    EXPECT_FALSE(ProcessNamed(name)) << "the file manager was ended";
    std::vector<std::string> lines = log.Lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "loop over: done=0 ready=0 quit=0 broken=0 result=800704c7"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "falling back to Windows' dialog"), lines.end());
    EXPECT_NE(dialog->Parts().systemDialog.Attached(), nullptr);
    ASSERT_FALSE(sink.dialogs.empty());
    EXPECT_NE(sink.dialogs.front(), static_cast<IUnknown*>(dialog->Identity()))
        << "called by the system dialog";
}

} // namespace
