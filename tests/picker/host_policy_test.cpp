// An elevated host must not let settings any user process can write ("Exe", "Log", ORVPICK_EXE,
// ORVPICK_EXTRA, ORVPICK_LOG) choose a program, its arguments or a file to append to; a host with the
// limited token honours them. ctest runs this program twice, once with each token; ORVTEST_ELEVATED=1
// marks the elevated run.
#include "support/launch_fixture.h"

#include "peer/candidates.h"

#include "folders/host_program.h"
#include "folders/show_choice.h"
#include "base/elevation.h"
#include "server/file_dialog.h"
#include "base/log.h"
#include "support/closing_sink.h"
#include "support/log_lines.h"

#include <cstdlib>
#include <cstring>

namespace orvtest
{
namespace
{

bool ElevatedRun()
{
    const char* text = getenv("ORVTEST_ELEVATED");
    return text && strcmp(text, "1") == 0;
}

class HostPolicy : public LaunchTest
{
  protected:
    void TearDown() override
    {
        SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
        orv::ResetLogForTesting();
        LaunchTest::TearDown();
    }

    // Whether a fresh log resolution appends a line to path.
    static bool LogLands(const std::wstring& path)
    {
        orv::ResetLogForTesting();
        orv::WriteLog("policy probe");
        return orvtest::LogTextOf(path) == "policy probe\r\n";
    }
};

TEST_F(HostPolicy, RunsWithTheTokenItWasStartedWith)
{
    EXPECT_EQ(orv::IsElevatedProcess(), ElevatedRun());
}

TEST_F(HostPolicy, EachUserSettingIsIgnoredOnlyWhenElevated)
{
    const bool honoured = !ElevatedRun();
    WriteBytes(dir_.File(L"env.exe"), "");
    WriteBytes(dir_.File(L"reg.exe"), "");
    WriteBytes(DefaultPath(), "");

    SetEnvironment(L"ORVPICK_EXE", dir_.File(L"env.exe").c_str());
    EXPECT_EQ(orv::FindFileManager(), honoured ? dir_.File(L"env.exe") : DefaultPath()) << "ORVPICK_EXE";
    EXPECT_STREQ(
        orv::CandidateVerdictText(orv::FileManagerCandidates(ElevatedRun(), orv::LibraryPath())[0].verdict),
        honoured ? "chosen" : "ignored in an elevated program");
    SetEnvironment(L"ORVPICK_EXE", nullptr);

    RegistrySandbox::SetText(kSettingsKey, L"Exe", dir_.File(L"reg.exe"));
    EXPECT_EQ(orv::FindFileManager(), honoured ? dir_.File(L"reg.exe") : DefaultPath()) << "Exe";
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"Exe");

    SetEnvironment(L"ORVPICK_EXTRA", L"--planted \"arg\"");
    EXPECT_EQ(orv::BuildCommandLine(L"C:\\orv.exe", L"\\\\.\\pipe\\p"),
              std::wstring(L"\"C:\\orv.exe\" --picker \\\\.\\pipe\\p") +
                  (honoured ? L" --planted \"arg\"" : L""))
        << "ORVPICK_EXTRA";
    SetEnvironment(L"ORVPICK_EXTRA", nullptr);

    SetEnvironment(L"ORVPICK_LOG", dir_.File(L"env.log").c_str());
    EXPECT_EQ(LogLands(dir_.File(L"env.log")), honoured) << "ORVPICK_LOG";
    EXPECT_EQ(FileExists(dir_.File(L"env.log")), honoured) << "ORVPICK_LOG";
    SetEnvironment(L"ORVPICK_LOG", nullptr);

    RegistrySandbox::SetText(kSettingsKey, L"Log", dir_.File(L"reg.log"));
    EXPECT_EQ(LogLands(dir_.File(L"reg.log")), honoured) << "Log";
    EXPECT_EQ(FileExists(dir_.File(L"reg.log")), honoured) << "Log";
}

// A rule chooses only between the system dialog and the file manager the host would start anyway, so
// an elevated host honours it too.
TEST_F(HostPolicy, ProgramRulesApplyWithEitherToken)
{
    const std::wstring program = orv::HostProgramKey();
    RegistrySandbox::SetDword(kSettingsKey, L"Disabled", 1);
    RegistrySandbox::SetDword(orv::kProgramsKey, program.c_str(), 1);
    orv::DialogChoice choice = orv::ChooseDialog(program);
    EXPECT_TRUE(choice.picker);
    EXPECT_EQ(choice.rule, orv::ProgramRule::Picker);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"Disabled");
    RegistrySandbox::SetDword(orv::kProgramsKey, program.c_str(), 0);
    EXPECT_FALSE(orv::ChooseDialog(program).picker);
}

// The whole road: every setting planted at once, no orv.exe beside the library. The limited host runs
// the planted program, which picks; the elevated one never starts it and shows the system dialog.
TEST_F(HostPolicy, ShowRunsAPlantedProgramOnlyWhenNotElevated)
{
    const bool honoured = !ElevatedRun();
    // The planted program chooses a file that exists, as an Open dialog's options ask.
    StandinScript script({"connect", "expect go", "send ready\t1", "send ok\t1\tC:\\\\windows\\\\win.ini"});
    ScopedStandin standin(script);
    RegistrySandbox::SetText(kSettingsKey, L"Exe", StandinScript::ExePath());
    RegistrySandbox::SetText(kSettingsKey, L"Log", dir_.File(L"reg.log"));
    SetEnvironment(L"ORVPICK_LOG", dir_.File(L"env.log").c_str());
    orv::ResetLogForTesting();

    auto* dialog = new orv::FileDialog(false);
    DWORD cookie = 0;
    ClosingSink* closer = ClosingSink::Create(dialog->Identity());
    ASSERT_EQ(dialog->Advise(closer, &cookie), S_OK);
    HRESULT hr = dialog->Show(nullptr);
    if (honoured)
    {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(dialog->Parts().results.resultPaths(), std::vector<std::wstring>{L"C:\\windows\\win.ini"});
        EXPECT_EQ(closer->closedOthers, 0);
        EXPECT_EQ(script.WaitForLine("# exit 0", 20000).back(), "# exit 0");
        EXPECT_TRUE(FileExists(dir_.File(L"env.log")));
    }
    else
    {
        EXPECT_EQ(hr, E_ABORT) << "the system dialog, closed by the closing sink";
        EXPECT_EQ(closer->closedOthers, 1);
        EXPECT_TRUE(script.Transcript().empty()) << "the planted program never ran";
        EXPECT_FALSE(FileExists(dir_.File(L"env.log")));
        EXPECT_FALSE(FileExists(dir_.File(L"reg.log")));
    }
    dialog->Unadvise(cookie);
    closer->Release();
    dialog->Release();
}

} // namespace
} // namespace orvtest
