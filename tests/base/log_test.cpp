// The diagnostic log: where its path comes from, what a line holds, and lines of several writers.
#include "base/log.h"
#include "base/raii.h"
#include "support/log_gate_holder.h"
#include "support/log_lines.h"
#include "support/registry_sandbox.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <shobjidl.h>

#include <set>
#include <thread>
#include <vector>

#include "orvpicker_version.h"

using orvtest::FileExists;
using orvtest::LogLinesOf;
using orvtest::LogTextOf;
using orvtest::ReadBytes;
using orvtest::RegistrySandbox;
using orvtest::TempDir;

namespace
{

// The log settles its target once per process, so each test starts and ends with a reset. TearDown
// also removes the variable, which belongs to the whole process, and it runs before the directory
// and the registry sandbox are destroyed.
class Log : public ::testing::Test
{
  protected:
    void SetUp() override { orv::ResetLogForTesting(); }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
        orv::ResetLogForTesting();
    }

    RegistrySandbox registry;
    TempDir dir;
};

// Each row sets up both sources afresh, writes one line and looks at both candidate files, so a
// line that went to the wrong file fails the row just as a missing one does.
TEST_F(Log, PathPrecedence)
{
    struct Case
    {
        const char* what;
        const wchar_t* env;      // null: unset
        bool registryText;       // "Log" as REG_SZ naming reg.txt
        bool registryDword;      // "Log" of the wrong type
        const wchar_t* expected; // file that gets the line; null: none
    } cases[] = {
        {"neither source", nullptr, false, false, nullptr},
        {"registry only", nullptr, true, false, L"reg.txt"},
        {"empty variable falls through", L"", true, false, L"reg.txt"},
        {"variable wins", L"env.txt", true, false, L"env.txt"},
        {"variable alone", L"env.txt", false, false, L"env.txt"},
        {"registry value of the wrong type", nullptr, false, true, nullptr},
    };
    for (const Case& c : cases)
    {
        TempDir files;
        RegistrySandbox caseRegistry;
        // Without this reset the first row, which has no source, would leave logging off for the
        // rows after it.
        orv::ResetLogForTesting();
        std::wstring env = c.env && *c.env ? files.File(c.env) : L"";
        // A null pointer deletes the variable, while an empty string leaves it set but empty. The
        // first two rows and the third need that difference.
        SetEnvironmentVariableW(L"ORVPICK_LOG", c.env ? env.c_str() : nullptr);
        if (c.registryText)
            RegistrySandbox::SetText(orvtest::kSettingsKey, L"Log", files.File(L"reg.txt"));
        if (c.registryDword)
            RegistrySandbox::SetDword(orvtest::kSettingsKey, L"Log", 1);

        orv::WriteLog("line %d", 7);

        for (const wchar_t* name : {L"env.txt", L"reg.txt"})
        {
            bool wanted = c.expected && std::wstring(c.expected) == name;
            EXPECT_EQ(LogTextOf(files.File(name)), wanted ? "line 7\r\n" : "") << c.what;
            // Existence is checked separately because a file that was created and left without
            // lines would pass the text comparison.
            EXPECT_EQ(FileExists(files.File(name)), wanted) << c.what;
        }
    }
}

TEST_F(Log, SourcesAreReadOnlyOnce)
{
    orv::WriteLog("first");
    // Turned off for the process: a source that appears later is not read.
    RegistrySandbox::SetText(orvtest::kSettingsKey, L"Log", dir.File(L"late.txt"));
    SetEnvironmentVariableW(L"ORVPICK_LOG", dir.File(L"late-env.txt").c_str());
    orv::WriteLog("second");
    EXPECT_FALSE(FileExists(dir.File(L"late.txt")));
    EXPECT_FALSE(FileExists(dir.File(L"late-env.txt")));

    // Both late sources exist by now. After the reset the variable wins over the registry value,
    // so the third line goes to late-env.txt.
    orv::ResetLogForTesting();
    orv::WriteLog("third");
    // And a path once resolved stays, whatever the variable says afterwards.
    SetEnvironmentVariableW(L"ORVPICK_LOG", dir.File(L"other.txt").c_str());
    orv::WriteLog("fourth");
    EXPECT_EQ(LogTextOf(dir.File(L"late-env.txt")), "third\r\nfourth\r\n");
    EXPECT_FALSE(FileExists(dir.File(L"other.txt")));
}

TEST_F(Log, LinesAreCutAt1023BytesAndKeepTheirEnding)
{
    SetEnvironmentVariableW(L"ORVPICK_LOG", dir.File(L"log.txt").c_str());
    // Three lengths around the limit: 1023 bytes stay whole, 5000 are cut to 1023, and an empty
    // text still yields a line ending.
    std::string exact(1023, 'a');
    std::string longer(5000, 'b');
    orv::WriteLog("%s", exact.c_str());
    orv::WriteLog("%s", longer.c_str());
    orv::WriteLog("%s", "");
    // The prefix comes on top of the 1023 bytes.
    EXPECT_EQ(LogTextOf(dir.File(L"log.txt")), exact + "\r\n" + std::string(1023, 'b') + "\r\n\r\n");
}

TEST_F(Log, MissingDirectoryLosesLinesSilently)
{
    std::wstring path = dir.File(L"absent\\log.txt");
    SetEnvironmentVariableW(L"ORVPICK_LOG", path.c_str());
    orv::WriteLog("lost");
    orv::WriteLog("lost too");
    // Neither the file nor its parent folder may appear: the log does not create missing
    // directories.
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(dir.File(L"absent")));
}

TEST_F(Log, PathThatCannotBeHeldTurnsLoggingOff)
{
    // 260 units do not fit the buffer with its terminator.
    std::wstring path = dir.path() + L"\\" + std::wstring(300, L'x');
    SetEnvironmentVariableW(L"ORVPICK_LOG", path.c_str());
    // Both sources hold the same long path, so falling back from the variable to the registry
    // cannot supply a usable one.
    RegistrySandbox::SetText(orvtest::kSettingsKey, L"Log", path);
    orv::WriteLog("nothing");
    // Nothing reached a file cut from the long path either.
    WIN32_FIND_DATAW found;
    // The pattern matches a name with an x anywhere, so a file created under a shortened name of
    // any length would be found. An invalid handle means that nothing matched.
    HANDLE search = FindFirstFileW((dir.path() + L"\\*x*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

TEST_F(Log, RegistryPathFillingTheBufferWithoutTerminatorTurnsLoggingOff)
{
    // 260 units naming a file that could be created, stored without a terminator: nothing ends
    // the text inside the buffer, so it counts as too long.
    const std::wstring leaf = L"\\log.txt";
    std::wstring folder = dir.path() + L"\\";
    // Pads the folder name so that the whole path is exactly 260 units. With a temporary path of
    // 40 units, the folder text has 41 and the leaf 8, which leaves 211 for the padding. The
    // subtraction is unsigned, so the temporary path may have at most 251 units.
    folder += std::wstring(260 - folder.size() - leaf.size(), L'd');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring path = folder + leaf;
    ASSERT_EQ(path.size(), 260u);
    RegistrySandbox::SetUnterminatedText(orvtest::kSettingsKey, L"Log", path);
    orv::WriteLog("nothing");
    EXPECT_FALSE(FileExists(path));
}

TEST_F(Log, FirstLinesOfTwoThreadsAtOnceBothArrive)
{
    SetEnvironmentVariableW(L"ORVPICK_LOG", dir.File(L"log.txt").c_str());
    // Manual reset, so that one SetEvent releases all the waiting threads together. An auto-reset
    // event would let a single thread through and leave the others waiting forever.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([go, t] {
            WaitForSingleObject(go, INFINITE);
            orv::WriteLog("thread %d", t);
        });
    SetEvent(go);
    for (std::thread& thread : threads)
        thread.join();
    CloseHandle(go);

    std::vector<std::string> lines = LogLinesOf(dir.File(L"log.txt"));
    // The set ignores the order, which the threads do not fix, but it also hides duplicates. The
    // count of four lines rules those out.
    std::set<std::string> seen(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(seen, (std::set<std::string>{"thread 0", "thread 1", "thread 2", "thread 3"}));
}

std::string LocalTimeText()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
             now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

std::string OwnProgramName()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, length);
    // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, so the whole text
    // is returned.
    return text.substr(text.find_last_of("\\/") + 1);
}

// Whole lines of three processes in one file, each line naming the time it was made, its process and
// its program, and each process's lines opening with the version.
TEST_F(Log, LinesOfSeveralProcessesAreWholeAndNameTheirWriter)
{
    std::wstring path = dir.File(L"shared.txt");
    SetEnvironmentVariableW(L"ORVPICK_LOG", path.c_str());
    const std::string before = LocalTimeText();
    orv::WriteLog("from the test");
    const int count = 300;
    std::wstring writer = L"\"" + orvtest::ProgramDir() + L"\\log_writer.exe\" ";
    HANDLE a = orvtest::Start(writer + L"A " + std::to_wstring(count));
    HANDLE b = orvtest::Start(writer + L"B " + std::to_wstring(count));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 60000), WAIT_OBJECT_0);
    const unsigned long writers[2] = {GetProcessId(a), GetProcessId(b)};
    for (HANDLE process : both)
    {
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        EXPECT_EQ(code, 0u);
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
    const std::string after = LocalTimeText();

    const std::string bits = std::to_string(sizeof(void*) * 8);
    const std::string writerVersion =
        "orvpicker " ORVPICKER_VERSION_TEXT " (" + bits + "-bit) in log_writer.exe";
    std::string text = ReadBytes(path);
    const std::string padding(200, '.');
    std::vector<orvtest::LogLine> own;
    int next[2] = {0, 0};
    bool versionSeen[2] = {false, false};
    std::string lastTime[2];
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a line without its ending";
        std::string line = text.substr(start, end - start);
        start = end + 2;
        orvtest::LogLine parts;
        ASSERT_TRUE(orvtest::SplitLogLine(line, parts)) << "no prefix: " << line.substr(0, 60);
        EXPECT_TRUE(parts.time >= before && parts.time <= after) << parts.time << " is not local time now";
        if (parts.processId == GetCurrentProcessId())
        {
            own.push_back(parts);
            continue;
        }
        int who = parts.processId == writers[0] ? 0 : parts.processId == writers[1] ? 1 : -1;
        ASSERT_GE(who, 0) << "a line of an unknown process: " << line.substr(0, 60);
        EXPECT_EQ(parts.program, "log_writer.exe");
        EXPECT_GE(parts.time, lastTime[who]) << "a process's lines in the order of their time";
        lastTime[who] = parts.time;
        if (!versionSeen[who])
        {
            EXPECT_EQ(parts.text, writerVersion) << "the version line comes first";
            versionSeen[who] = true;
            continue;
        }
        ASSERT_TRUE(parts.text.size() == 2 + 6 + padding.size() + 4 && parts.text[0] == "AB"[who])
            << "torn line: " << line.substr(0, 80);
        char number[8];
        snprintf(number, sizeof number, "%05d", next[who]++);
        EXPECT_EQ(parts.text, std::string(1, "AB"[who]) + " " + number + " " + padding + " end");
    }
    EXPECT_EQ(next[0], count);
    EXPECT_EQ(next[1], count);
    ASSERT_EQ(own.size(), 2u) << "this process's version line and its line";
    EXPECT_TRUE(orvtest::IsVersionLine(own[0].text)) << own[0].text;
    EXPECT_EQ(own[0].text, "orvpicker " ORVPICKER_VERSION_TEXT " (" + bits + "-bit) in " + OwnProgramName());
    EXPECT_EQ(own[1].text, "from the test");
    for (const orvtest::LogLine& line : own)
        EXPECT_EQ(line.program, OwnProgramName());
}

// Compared with whole log lines, so it must match the log's own wording exactly.
const char kGateNotice[] = "log gate busy: writing without it until it is free";

TEST_F(Log, OnlyADiskFileTakesLines)
{
    const std::wstring pipeName = L"\\\\.\\pipe\\orvtest-log-" + std::to_wstring(GetCurrentProcessId());
    // An inbound pipe accepts a client that opens it for writing. The path can therefore be
    // opened, and it has to be refused for what it is.
    orv::UniqueFile server(CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                            1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(server);
    CreateDirectoryW(dir.File(L"folder").c_str(), nullptr);
    struct Case
    {
        std::wstring path;
        bool usable;
    } cases[] = {
        {dir.File(L"new.txt"), true},
        {dir.File(L"folder"), false},
        {dir.File(L"absent\\log.txt"), false},
        {pipeName, false},
        {L"NUL", false},
        {dir.path() + L"\\" + std::wstring(300, L'x'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orv::IsUsableLogTarget(c.path), c.usable) << c.path;
    // The check creates a missing file and leaves it in place, so a usable path exists afterwards
    // even though no line was written.
    EXPECT_EQ(ReadBytes(dir.File(L"new.txt")), "") << "a usable target is left empty";
    EXPECT_TRUE(FileExists(dir.File(L"new.txt")));

    // A pipe that stops taking bytes would hold the host inside the write: it gets no line at all.
    SetEnvironmentVariableW(L"ORVPICK_LOG", pipeName.c_str());
    orv::WriteLog("to a pipe");
    DWORD available = 0;
    // Peeking returns at once, where a read would block on an empty pipe. The count also stays 0
    // if no client ever connected.
    PeekNamedPipe(server.get(), nullptr, 0, nullptr, &available, nullptr);
    EXPECT_EQ(available, 0u);
}

TEST_F(Log, GateHeldElsewhereCostsOneWait)
{
    std::wstring path = dir.File(L"log.txt");
    SetEnvironmentVariableW(L"ORVPICK_LOG", path.c_str());
    orvtest::LogGateHolder holder;
    ASSERT_TRUE(holder.held());
    for (int i = 0; i < 20; ++i)
        orv::WriteLog("held %d", i);
    // The notice stands once, before the first line written without the gate, and the 20 lines
    // follow in order: 21 lines in all.
    std::vector<std::string> expected = {kGateNotice};
    for (int i = 0; i < 20; ++i)
        expected.push_back("held " + std::to_string(i));
    EXPECT_EQ(LogLinesOf(path), expected) << "one wait timed out, and every line was written";

    // Seen free again, the gate is waited for as before: a second holder costs one more wait.
    holder.Release();
    orv::WriteLog("free");
    orvtest::LogGateHolder second;
    ASSERT_TRUE(second.held());
    orv::WriteLog("held again");
    orv::WriteLog("still held");
    // The line written while the gate was free brings no notice. The second holder brings a new
    // one, again only before its first line.
    expected.insert(expected.end(), {"free", kGateNotice, "held again", "still held"});
    EXPECT_EQ(LogLinesOf(path), expected);
}

// The settings command removes a log file only when its first line is one the log writes first: the
// line this process wrote, that of any version, and not a line that merely looks like it.
TEST_F(Log, FirstLineIsKnownInAnyVersionAndNothingElse)
{
    std::wstring path = dir.File(L"first.txt");
    SetEnvironmentVariableW(L"ORVPICK_LOG", path.c_str());
    orv::WriteLog("a line");
    std::string text = ReadBytes(path);
    EXPECT_TRUE(orv::IsFirstLogLine(text)) << text;
    EXPECT_FALSE(orv::IsFirstLogLine(text.substr(text.find('\n') + 1))) << "the line after it";

    const std::string prefix = "2027-01-05 06:07:08.009 [4242] ";
    const struct
    {
        std::string line;
        bool first;
    } cases[] = {
        {prefix + "host.exe: orvpicker 9.10.11-rc1 (32-bit) in host.exe\r\nmore", true},
        {prefix + ": orvpicker 0.1.0 (64-bit) in ", true},
        {prefix + "my app [2].exe: orvpicker 0.2.0 (64-bit) in my app [2].exe", true},
        {"orvpicker 0.2.0 (64-bit) in host.exe", false},
        {"my notes\r\n" + prefix + "host.exe: orvpicker 0.2.0 (64-bit) in host.exe", false},
        {prefix + "host.exe: Show open owner=0 options=8 types=0", false},
        {prefix + "host.exe: orvpicker  (64-bit) in host.exe", false},
        {prefix + "host.exe: orvpicker 0.2.0 in host.exe", false},
        {prefix + "host.exe: orvpicker 0.2.0 (64-bit\r\n) in host.exe", false},
        {"2027-01-05 06:07:08.009 [] host.exe: orvpicker 0.2.0 (64-bit) in host.exe", false},
        {"2027-01-05 06:07:08 [4242] host.exe: orvpicker 0.2.0 (64-bit) in host.exe", false},
        {"2027-01-0x 06:07:08.009 [4242] host.exe: orvpicker 0.2.0 (64-bit) in host.exe", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::IsFirstLogLine(c.line), c.first) << c.line;
}

TEST(GuidText, RegistryFormInUpperCase)
{
    // A known interface id checks the braces, the grouping and the upper-case digits. The zero
    // GUID checks that leading zeros are kept.
    EXPECT_EQ(orv::GuidToText(IID_IFileDialog), "{42F85136-DB7E-439C-85F1-E4075D135FC8}");
    EXPECT_EQ(orv::GuidToText(GUID{}), "{00000000-0000-0000-0000-000000000000}");
}

} // namespace

// Log lines name their deadlines from the constants, so a text must read as the old fixed words did.
TEST(DurationText, WholeSecondsInSecondsTheRestInMilliseconds)
{
    const struct
    {
        unsigned long long ms;
        const char* text;
    } cases[] = {{0, "0 ms"},       {250, "250 ms"}, {500, "500 ms"}, {1000, "1 s"},
                 {1500, "1500 ms"}, {2000, "2 s"},   {30000, "30 s"}};
    for (const auto& c : cases)
        EXPECT_EQ(orv::DurationText(c.ms), c.text) << c.ms;
}
