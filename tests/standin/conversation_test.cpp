// The stand-in's side of a conversation: what its scripts send, read, check and record.
#include "library_side.h"

#include "support/standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using orvtest::StandinScript;
using orvtest::WireForm;
using standintest::LibrarySide;

namespace
{

using Lines = std::vector<std::string>;

TEST(StandinConversation, FollowsExpectNextAndSendAndRecordsWhatCame)
{
    // "expect" skips messages until its word arrives, whereas "next" demands that the very next
    // message match, so the folder message must directly follow "go".
    StandinScript script({
        "watchdog 20000",
        "connect",
        "expect go",
        "next " + WireForm({"folder", "C:\\x", "tab\there"}),
        "send " + WireForm({"ready", "$WINDOW"}),
        "sleep 2000",
        "send " + WireForm({"who", "$PID", "$PIDx", "$NOTAVAR", "a\\b"}),
    });
    LibrarySide library(script);
    ASSERT_TRUE(library.WaitConnected(10000));
    // One write of several messages; "expect" passes over those before "go".
    ASSERT_TRUE(
        library.Write("mode\topen\nclient\ta.exe\ngo\n" + WireForm({"folder", "C:\\x", "tab\there"}) + "\n"));

    auto ready = library.Receive(10000);
    ASSERT_TRUE(ready);
    // Has to stop on failure because the second field is read below.
    ASSERT_EQ(ready->size(), 2u);
    EXPECT_EQ((*ready)[0], "ready");
    // The handle travels as decimal text and is valid across processes, so the test can query the
    // window itself.
    HWND window = reinterpret_cast<HWND>(std::stoull((*ready)[1]));
    ASSERT_TRUE(IsWindow(window));
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, library.processId());
    EXPECT_FALSE(IsWindowVisible(window));
    // The desktop as parent means a top-level window, not a message-only one.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    // Sent while the stand-in sleeps: only a pumping wait answers it.
    DWORD_PTR answer = 0;
    // The 1500 ms limit is shorter than the script's 2000 ms sleep, so an answer that waited for
    // the sleep to end would come too late. Success is the return value: the answer itself may
    // well be 0.
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1500, &answer), 0);

    std::string pid = std::to_string(library.processId());
    auto who = library.Receive(10000);
    ASSERT_TRUE(who);
    // "$PIDx" shows that a variable is replaced even with text right behind it, while an unknown
    // one is left as written.
    EXPECT_EQ(*who, (orv::PickerMessage{"who", pid, pid + "x", "$NOTAVAR", "a\\b"}));

    ASSERT_TRUE(library.Write("close\n"));
    EXPECT_EQ(library.ExitCode(10000), 0);
    EXPECT_EQ(script.Transcript(), (Lines{"# connected", "mode\topen", "client\ta.exe", "go",
                                          WireForm({"folder", "C:\\x", "tab\there"}), "close", "# exit 0"}));
}

TEST(StandinConversation, RawAndBulkBytesArriveAsGiven)
{
    StandinScript script({"connect", "raw 00ff0d0a5c09", "bulk 1048576 41", "raw 0A"});
    LibrarySide library(script);
    ASSERT_TRUE(library.WaitConnected(10000));
    // The explicit length 6 is needed because the first byte is zero and would otherwise end the
    // text. The script writes hex digits in both cases, and 41 is 'A'.
    std::string expected = std::string("\x00\xff\r\n\\\t", 6) + std::string(1048576, 'A') + "\n";
    std::string got = library.Read(expected.size(), 20000);
    EXPECT_EQ(got.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure doesn't print a megabyte twice.
    EXPECT_TRUE(got == expected);

    // A script that has run out ends normally when the pipe breaks.
    library.CloseServer();
    EXPECT_EQ(library.ExitCode(10000), 0);
    EXPECT_EQ(script.Transcript(), (Lines{"# connected", "# broken"}));
}

TEST(StandinConversation, SleepStopsReadingSoThePipeFills)
{
    StandinScript script({"connect", "send sleeping", "sleep 2500", "expect end"});
    LibrarySide library(script);
    ASSERT_TRUE(library.WaitConnected(10000));
    // The "sleeping" message tells the test that the sleep comes next, so the writing below starts
    // at the right moment.
    ASSERT_TRUE(library.Receive(10000));

    // Several times what the pipe holds.
    constexpr int kFills = 4000;
    // A message is 4 + 1 + 90 = 95 bytes, or 96 with its newline, so 4000 of them make 384000
    // bytes.
    const std::string fill = WireForm({"fill", std::string(90, 'x')});
    std::string bytes;
    for (int i = 0; i < kFills; ++i)
        bytes += fill + "\n";
    library.StartWrite(bytes + "end\n");
    // Looks well within the 2500 ms sleep; the write can finish only once reading resumes.
    EXPECT_FALSE(library.WriteDone(1000)) << "the stand-in read while it slept";
    EXPECT_TRUE(library.WriteDone(15000)) << "the stand-in never read after its sleep";

    ASSERT_TRUE(library.Write("close\n"));
    EXPECT_EQ(library.ExitCode(10000), 0);
    Lines transcript = script.Transcript();
    // The four extra lines are "# connected" at the front and the three compared below.
    ASSERT_EQ(transcript.size(), std::size_t(kFills) + 4);
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), fill), kFills);
    EXPECT_EQ(Lines(transcript.end() - 3, transcript.end()), (Lines{"end", "close", "# exit 0"}));
}

TEST(StandinConversation, ConnectWaitsForAPipeMadeLater)
{
    StandinScript script({"connect", "send hello"});
    LibrarySide library(script, 1500);
    ASSERT_TRUE(library.WaitConnected(10000));
    auto hello = library.Receive(10000);
    ASSERT_TRUE(hello);
    EXPECT_EQ(*hello, (orv::PickerMessage{"hello"}));
    library.CloseServer();
    EXPECT_EQ(library.ExitCode(10000), 0);
}

} // namespace
