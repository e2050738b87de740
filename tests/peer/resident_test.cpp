// Shows against a stand-in that plays a resident file manager: a served session, every hostile or
// failing resident (each must cost only its deadline and leave the start path to serve the Show, and
// none is ever ended by the host), and the trust decision over facts no process here can have.
#include "picker/picker_run.h"
#include "peer/resident_trust.h"
#include "resident_fixture.h"
#include "base/elevation.h"
#include "text/utf.h"
#include "wire/resident_pipe.h"

using orvtest::kCancelled;
using orvtest::ResidentStandin;

namespace
{

BOOL WINAPI AlwaysHung(HWND)
{
    return TRUE;
}

// A session that goes as far as the host's cancel and the library's "close", then stays alive.
std::vector<std::string> ServedSession()
{
    return {"listen",      "open",         "answer accept", "hangup",     "expect go", "send ready\t$WINDOW",
            "send cancel", "expect close", "close",         "sleep 60000"};
}

class ResidentShow : public orvtest::ResidentShowFixture
{
};

TEST_F(ResidentShow, ARunningResidentServesTheShowWithoutAProcessStart)
{
    EXPECT_EQ(orv::ProbeResident().state, orv::ResidentProbe::State::NoneRuns);
    ResidentStandin resident(ServedSession());
    ASSERT_TRUE(resident.listening());
    orv::FileDialog* dialog = NewDialog();
    const orvtest::StandinScript& start = StartPath();

    EXPECT_EQ(dialog->Show(owner), kCancelled);
    EXPECT_TRUE(Logged("resident: " + std::to_string(resident.pid()) + " serves this Show"))
        << ResidentLine();
    resident.WaitForLine("close");
    EXPECT_TRUE(resident.Has("# serve ok"));
    EXPECT_TRUE(resident.Has("# private connected"));
    EXPECT_TRUE(resident.Has("go"));
    EXPECT_TRUE(start.Transcript().empty()) << "no file manager was started";
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(resident.Alive());

    // The line named the private pipe as --picker would get it, its backslashes doubled on the wire.
    std::string wire;
    for (const std::string& line : resident.Transcript())
    {
        if (line.rfind("# line ", 0) == 0)
            wire = orv::UnescapeField(line.substr(7));
    }
    EXPECT_EQ(wire.rfind("serve\t1\t\\\\\\\\.\\\\pipe\\\\orvpicker-", 0), 0u) << wire;
    orv::PickerMessage serve = orv::DecodeMessage(wire);
    ASSERT_EQ(serve.size(), 4u);
    EXPECT_EQ(serve[3], std::to_string(GetCurrentProcessId()));
}

// Each resident below fails before "ready" in its own way: the Show is served by a started file
// manager, the resident lives on, and the failure makes the host skip residents for a while.
struct Miss
{
    const char* name;
    std::vector<std::string> script;
    const char* logged;        // part of the log's resident line
    const char* residentSaw;   // a transcript line of the resident, or null
    bool residentDies = false; // the script ends the resident on purpose
};

TEST_F(ResidentShow, EveryMissTakesTheStartPathAndLeavesTheResidentAlone)
{
    orvtest::TempDir elsewhere;
    std::wstring helperScript = elsewhere.File(L"connect.txt");
    {
        HANDLE file = CreateFileW(helperScript.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, "connect\nsleep 5000\n", 19, &written, nullptr);
        CloseHandle(file);
    }
    std::string helper = orv::ToUtf8(helperScript);
    const Miss misses[] = {
        {"declines", {"listen", "answer decline\tbusy", "sleep 60000"}, "declined (busy)", "# answered"},
        {"holds the hand-off silently", {"listen", "sleep 60000"}, "no answer within 500 ms", "# serve ok"},
        {"answers without LF",
         {"listen", "answerraw 616363657074", "sleep 60000"},
         "no answer within 500 ms"},
        {"answers garbage", {"listen", "answer \x01\x02garbage\tline", "sleep 60000"}, "an unknown answer"},
        {"answers a 1 MiB line",
         {"listen", "answerbulk 1048576 61", "sleep 60000"},
         "an over-long answer",
         "# answer broken"},
        // The bound is on the bytes before the LF.
        {"answers 4096 bytes and an LF",
         {"listen", "answer " + std::string(orv::kHandOffLineLimit, 'a'), "sleep 60000"},
         "an unknown answer",
         "# answered"},
        {"answers 4097 bytes and an LF",
         {"listen", "answer " + std::string(orv::kHandOffLineLimit + 1, 'a'), "sleep 60000"},
         "an over-long answer"},
        {"lets another process connect",
         {"listen", "delegate " + helper, "answer accept", "sleep 60000"},
         "its connection to the private pipe did not come from it",
         "# answered"},
        {"is killed before accept", {"listen", "exit 9"}, "the hand-off broke", nullptr, true},
        {"is killed after accept, before its connection",
         {"listen", "answer accept", "exit 9"},
         "its connection to the private pipe did not come from it",
         nullptr,
         true},
        {"never sends ready",
         {"listen", "open", "answer accept", "expect go", "sleep 60000"},
         "sent no ready within 5 s",
         "go"},
        {"names another program's window in ready",
         {"listen", "open", "answer accept", "expect go", "send ready\t$FOREIGN", "sleep 60000"},
         "ready refused: window",
         "go"},
        {"breaks the session before ready",
         {"listen", "open", "answer accept", "expect go", "close", "sleep 60000"},
         "session failed before ready",
         "go"},
    };
    for (const Miss& miss : misses)
    {
        SCOPED_TRACE(miss.name);
        orv::ForgetResidentFailure();
        ResidentStandin resident(miss.script);
        ASSERT_TRUE(resident.listening());
        orv::FileDialog* dialog = NewDialog();
        StartPath();

        EXPECT_EQ(dialog->Show(owner), kCancelled);
        EXPECT_TRUE(Logged(miss.logged)) << ResidentLine();
        EXPECT_TRUE(StartPathServed());
        EXPECT_TRUE(IsWindowEnabled(owner));
        if (miss.residentSaw)
        {
            EXPECT_TRUE(resident.Has(miss.residentSaw));
        }
        if (miss.residentDies)
            EXPECT_TRUE(resident.Ended(5000));
        else
            EXPECT_TRUE(resident.Alive()) << "the host ended a process it did not start";
        // The start path ran on a pipe of its own: the one the hand-off named was closed and not reused.
        EXPECT_TRUE(Logged("starting the file manager"));
    }
}

// However the user named the file manager's path, a resident running from that file serves.
TEST_F(ResidentShow, AResidentFromTheFileManagersOwnFileServesHoweverItsPathIsNamed)
{
    std::wstring shouted = orvtest::StandinScript::ExePath();
    CharUpperBuffW(shouted.data(), DWORD(shouted.size()));
    // Under System32 the 64-bit file manager's file is not the one a 32-bit host's System32 names.
    orvtest::System32Dir system32;
    ASSERT_TRUE(system32.made());
    const std::wstring installed = system32.HostFile(L"orv.exe");
    ASSERT_TRUE(CopyFileW(orvtest::StandinScript::ExePath().c_str(), installed.c_str(), FALSE));
    struct Case
    {
        const char* name;
        std::wstring exe;     // ORVPICK_EXE
        std::wstring running; // the resident's image, as this process starts it
    } cases[] = {
        {"in verbatim form", L"\\\\?\\" + orvtest::StandinScript::ExePath(),
         orvtest::StandinScript::ExePath()},
        {"in verbatim form and another letter case", L"\\\\?\\" + shouted, orvtest::StandinScript::ExePath()},
        {"under System32", system32.File(L"orv.exe"), installed},
        {"under System32 in verbatim form", L"\\\\?\\" + system32.File(L"orv.exe"), installed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        orv::ForgetResidentFailure();
        ResidentStandin resident(ServedSession(), c.running);
        ASSERT_TRUE(resident.listening());
        orv::FileDialog* dialog = NewDialog();
        const orvtest::StandinScript& start = StartPath();
        SetEnvironmentVariableW(L"ORVPICK_EXE", c.exe.c_str());

        EXPECT_EQ(dialog->Show(owner), kCancelled);
        EXPECT_TRUE(Logged("resident: " + std::to_string(resident.pid()) + " serves this Show"))
            << ResidentLine();
        resident.WaitForLine("close");
        EXPECT_TRUE(start.Transcript().empty()) << "no file manager was started";
    }
}

TEST_F(ResidentShow, SquattersOfAnotherImageAreRefusedBeforeTheyReceiveAByte)
{
    orvtest::TempDir elsewhere;
    const std::wstring copies[] = {elsewhere.File(L"squatter.exe"), elsewhere.File(L"orv_standin.exe")};
    for (const std::wstring& copy : copies)
    {
        SCOPED_TRACE(orv::ToUtf8(copy));
        orv::ForgetResidentFailure();
        ASSERT_TRUE(CopyFileW(orvtest::StandinScript::ExePath().c_str(), copy.c_str(), FALSE));
        ResidentStandin squatter({"listen", "listen", "sleep 60000"}, copy);
        ASSERT_TRUE(squatter.listening());
        // What the settings command reports of it: the same judgement, and nothing sent.
        orv::ResidentProbe probe = orv::ProbeResident();
        EXPECT_EQ(probe.state, orv::ResidentProbe::State::Refused);
        EXPECT_EQ(probe.verdict, orv::ResidentVerdict::OtherImage);
        EXPECT_EQ(probe.pid, squatter.pid());
        EXPECT_TRUE(orv::SameFilePath(probe.image, copy));
        orv::FileDialog* dialog = NewDialog();
        StartPath();

        EXPECT_EQ(dialog->Show(owner), kCancelled);
        EXPECT_TRUE(Logged("refused: not the file manager this Show would start")) << ResidentLine();
        EXPECT_TRUE(StartPathServed());
        for (ULONGLONG giveUp = GetTickCount64() + 5000;
             squatter.Count("# handoff closed after 0 bytes") < 2 && GetTickCount64() < giveUp;)
            Sleep(20);
        EXPECT_EQ(squatter.Count("# handoff closed after 0 bytes"), 2u);
        EXPECT_EQ(squatter.Count("# read"), 0u);
        EXPECT_TRUE(squatter.Alive());
    }
}

TEST_F(ResidentShow, AFailedResidentIsSkippedForTenSecondsThenAskedAgain)
{
    ResidentStandin resident({"listen", "answer decline\tbusy", "listen", "open", "answer accept", "hangup",
                              "expect go", "send ready\t$WINDOW", "send cancel", "expect close", "close",
                              "sleep 60000"});
    ASSERT_TRUE(resident.listening());
    orv::FileDialog* dialog = NewDialog();

    StartPath();
    EXPECT_EQ(dialog->Show(owner), kCancelled);
    EXPECT_TRUE(Logged("declined (busy)")) << ResidentLine();
    EXPECT_TRUE(StartPathServed());

    log.Clear();
    StartPath();
    EXPECT_EQ(dialog->Show(owner), kCancelled);
    EXPECT_TRUE(Logged("resident: skipped")) << ResidentLine();
    EXPECT_TRUE(StartPathServed());
    EXPECT_EQ(resident.Count("# handoff client"), 1u) << "a skipped resident sees no connection";

    orvtest::residentClockOffset = orv::kResidentSkipMs;
    log.Clear();
    StartPath();
    EXPECT_EQ(dialog->Show(owner), kCancelled);
    EXPECT_TRUE(Logged("serves this Show")) << ResidentLine();
    resident.WaitForLine("close");
    EXPECT_TRUE(resident.Has("go"));
    EXPECT_TRUE(resident.Alive());
}

TEST_F(ResidentShow, AResidentGoneAfterReadyCancelsTheShowWithTheOwnerBroughtForward)
{
    ResidentStandin resident(
        {"listen", "open", "answer accept", "expect go", "send ready\t$WINDOW", "exit 9"});
    ASSERT_TRUE(resident.listening());
    orv::FileDialog* dialog = NewDialog();
    const orvtest::StandinScript& start = StartPath();

    EXPECT_EQ(dialog->Show(owner), kCancelled);
    EXPECT_TRUE(Logged("loop over: done=0 ready=1"));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(dialog->Parts().systemDialog.Attached(), nullptr);
    EXPECT_TRUE(start.Transcript().empty()) << "after ready no file manager is started";
}

TEST_F(ResidentShow, AWindowHungAfterReadyEndsTheShowAsCancelledAndMarksTheResident)
{
    ResidentStandin resident(
        {"listen", "open", "answer accept", "expect go", "send ready\t$WINDOW", "sleep 60000"});
    ASSERT_TRUE(resident.listening());
    orv::FileDialog* dialog = NewDialog();
    StartPath();
    // Stands in for a window that stopped answering; the limit is cut from 30 s.
    orv::HungWindow = AlwaysHung;
    orv::HungLimitMs = 1500;

    EXPECT_EQ(dialog->Show(owner), kCancelled);
    orv::HungWindow = IsHungAppWindow;
    orv::HungLimitMs = orv::PickerRun::kHungLimitMs;
    EXPECT_TRUE(Logged("window hung for 30 s")) << ResidentLine();
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(resident.Alive());

    log.Clear();
    EXPECT_EQ(dialog->Show(owner), kCancelled);
    EXPECT_TRUE(Logged("resident: skipped"));
}

// Run by the elevated twin of this program (its token is Wine's default); skipped in the limited run.
TEST_F(ResidentShow, AnElevatedHostNeverConnectsToAResident)
{
    if (!orv::IsElevatedProcess())
        GTEST_SKIP() << "needs the full token";
    ResidentStandin resident({"listen", "sleep 60000"});
    ASSERT_TRUE(resident.listening());
    orv::FileDialog* dialog = NewDialog();
    StartPath();

    // Its log is off: an elevated host does not take the log's path from the environment.
    dialog->Show(owner);
    Sleep(200);
    EXPECT_EQ(resident.Count("# handoff client"), 0u);
    EXPECT_TRUE(resident.Alive());
}

// The trust decision over faked facts: the token kinds Wine never gives a process.
TEST(ResidentTrust, EveryFactMustMatchTheHost)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring image = self;
    std::wstring shouted = image;
    CharUpperBuffW(shouted.data(), DWORD(shouted.size()));

    orv::ResidentFacts base;
    base.host = {L"S-1-5-21-1-2-3-1000", L"S-1-5-5-0-1", 0x2000, false, false, false, 1};
    base.server = base.host;
    base.expectedImage = image;
    base.serverImage = image;

    struct Case
    {
        const char* name;
        void (*change)(orv::ResidentFacts&);
        orv::ResidentVerdict verdict;
    };
    const Case cases[] = {
        {"the same in every fact", [](orv::ResidentFacts&) {}, orv::ResidentVerdict::Trusted},
        {"another image", [](orv::ResidentFacts& f) { f.serverImage = orvtest::StandinScript::ExePath(); },
         orv::ResidentVerdict::OtherImage},
        {"an image that does not resolve",
         [](orv::ResidentFacts& f) { f.serverImage = L"C:\\nowhere\\orv.exe"; },
         orv::ResidentVerdict::OtherImage},
        {"no file manager to compare with", [](orv::ResidentFacts& f) { f.expectedImage.clear(); },
         orv::ResidentVerdict::OtherImage},
        // The file manager's path may be set in verbatim form; the image is the same file either way.
        {"the expected image in verbatim form",
         [](orv::ResidentFacts& f) { f.expectedImage = L"\\\\?\\" + f.expectedImage; },
         orv::ResidentVerdict::Trusted},
        {"the server's image in verbatim form",
         [](orv::ResidentFacts& f) { f.serverImage = L"\\\\?\\" + f.serverImage; },
         orv::ResidentVerdict::Trusted},
        {"another image in verbatim form",
         [](orv::ResidentFacts& f) { f.serverImage = L"\\\\?\\" + orvtest::StandinScript::ExePath(); },
         orv::ResidentVerdict::OtherImage},
        {"another user", [](orv::ResidentFacts& f) { f.server.userSid = L"S-1-5-21-1-2-3-1001"; },
         orv::ResidentVerdict::OtherUser},
        {"low integrity", [](orv::ResidentFacts& f) { f.server.integrityRid = 0x1000; },
         orv::ResidentVerdict::OtherIntegrity},
        {"high integrity", [](orv::ResidentFacts& f) { f.server.integrityRid = 0x3000; },
         orv::ResidentVerdict::OtherIntegrity},
        {"an app container", [](orv::ResidentFacts& f) { f.server.appContainer = true; },
         orv::ResidentVerdict::AppContainer},
        {"a restricted token", [](orv::ResidentFacts& f) { f.server.restricted = true; },
         orv::ResidentVerdict::Restricted},
        {"another session", [](orv::ResidentFacts& f) { f.server.session = 2; },
         orv::ResidentVerdict::OtherSession},
        {"a failed query", [](orv::ResidentFacts& f) { f.serverQueryFailure = "integrity level"; },
         orv::ResidentVerdict::QueryFailed},
        {"an unreadable host", [](orv::ResidentFacts& f) { f.host.userSid.clear(); },
         orv::ResidentVerdict::QueryFailed},
        // Checked in order: the image first, so a squatter learns nothing of the rest.
        {"another image of another user",
         [](orv::ResidentFacts& f) {
             f.serverImage = orvtest::StandinScript::ExePath();
             f.server.userSid = L"S-1-5-18";
         },
         orv::ResidentVerdict::OtherImage},
    };
    for (const Case& c : cases)
    {
        orv::ResidentFacts facts = base;
        c.change(facts);
        EXPECT_EQ(orv::JudgeResident(facts), c.verdict) << c.name;
    }

    // Paths compare as files: case, and a relative or dotted form of the same path, do not matter.
    EXPECT_TRUE(orv::SameFilePath(image, shouted));
    std::wstring dotted =
        image.substr(0, image.rfind(L'\\')) + L"\\.\\" + image.substr(image.rfind(L'\\') + 1);
    EXPECT_TRUE(orv::SameFilePath(dotted, image));
    EXPECT_FALSE(orv::SameFilePath(image, orvtest::StandinScript::ExePath()));
    EXPECT_TRUE(orv::SameFilePath(L"\\\\?\\" + shouted, image));
    EXPECT_TRUE(orv::SameFilePath(L"\\\\?\\UNC\\server\\share\\orv.exe", L"\\\\Server\\share\\ORV.exe"));
    EXPECT_TRUE(orv::SameFilePath(L"\\\\server\\share\\orv.exe", L"\\\\?\\unc\\server\\share\\orv.exe"));
}

} // namespace
