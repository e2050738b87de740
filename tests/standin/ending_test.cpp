// How the stand-in ends: by its script, its checks, the pipe, its watchdog, or refusing its input.
#include "library_side.h"

#include "support/standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orvtest::StandinScript;
using standintest::LibrarySide;

namespace
{

using Lines = std::vector<std::string>;

enum class Peer
{
    Absent,  // never accepts anything; checks that the stand-in never connected
    Silent,  // accepts the connection, then neither reads nor writes
    Hangs,   // accepts the connection and closes its end at once
    SendsOk, // accepts the connection and sends one "ok"
    Drinks,  // accepts the connection, reads a little and closes its end
};

struct EndCase
{
    const char* name;
    Lines script;
    Peer peer;
    // Signed, so the crash row's 0xC0000005 becomes -1073741819 where long has 32 bits; the cast
    // in the table gives the same value.
    long code;
    // Empty when the transcript must stay empty.
    std::string lastLine;
};

TEST(StandinEnding, EndsWithTheCodeOfWhatEndedIt)
{
    // A broken pipe counts as an error, code 5, only while a command still needs the pipe. The 500
    // ms sleep before "send" gives the peer time to close, so that row meets the break at the
    // send. The 60000 ms sleep outlasts the test's own wait, so only the watchdog can end that row
    // in time.
    const EndCase cases[] = {
        {"exit command", {"exit 9"}, Peer::Absent, 9, "# exit 9"},
        {"script ends unconnected", {"sleep 50"}, Peer::Absent, 0, ""},
        {"expect times out", {"connect", "expect ready 300"}, Peer::Silent, 4, "# timeout expect ready"},
        {"next mismatches", {"connect", "next go"}, Peer::SendsOk, 6, "# mismatch ok\t1"},
        {"pipe breaks during expect", {"connect", "expect ready"}, Peer::Hangs, 5, "# broken"},
        {"pipe broken at a send", {"connect", "sleep 500", "send ready\t1"}, Peer::Hangs, 5, "# broken"},
        {"pipe breaks in a large write", {"connect", "bulk 100000000 41"}, Peer::Drinks, 5, "# broken"},
        {"closed its end, script ends", {"connect", "close"}, Peer::Silent, 0, "# connected"},
        {"watchdog during sleep", {"watchdog 500", "connect", "sleep 60000"}, Peer::Silent, 3, "# watchdog"},
        {"watchdog after the script", {"watchdog 500", "connect"}, Peer::Silent, 3, "# watchdog"},
        {"watchdog in a stuck write",
         {"watchdog 1500", "connect", "bulk 1048576 41"},
         Peer::Silent,
         3,
         "# watchdog"},
        {"crash", {"crash"}, Peer::Absent, long(EXCEPTION_ACCESS_VIOLATION), "# crash"},
    };
    for (const EndCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandinScript script(c.script);
        LibrarySide library(script);
        // An absent peer is checked after the exit instead, when a connection can no longer
        // arrive.
        if (c.peer != Peer::Absent)
        {
            ASSERT_TRUE(library.WaitConnected(10000));
        }
        if (c.peer == Peer::Hangs)
        {
            library.CloseServer();
        }
        if (c.peer == Peer::Drinks)
        {
            // Getting 100000 bytes proves that the write is under way. The script sends a thousand
            // times as many, so it is still writing when the pipe closes.
            EXPECT_EQ(library.Read(100000, 10000).size(), 100000u);
            library.CloseServer();
        }
        if (c.peer == Peer::SendsOk)
        {
            ASSERT_TRUE(library.Write("ok\t1\n"));
        }
        // Waiting for the exit comes before reading the transcript, so its last line is final.
        EXPECT_EQ(library.ExitCode(20000), c.code);
        if (c.peer == Peer::Absent)
        {
            EXPECT_FALSE(library.WaitConnected(0));
        }
        Lines transcript = script.Transcript();
        // back() on an empty list is undefined, so an empty transcript is turned into an empty
        // text first.
        EXPECT_EQ(transcript.empty() ? std::string() : transcript.back(), c.lastLine);
    }
}

struct BadCase
{
    Lines script;
    int badLine; // the transcript line the helper writes first is line 1
};

TEST(StandinEnding, BadLineEndsItBeforeAnythingRuns)
{
    const BadCase cases[] = {
        {{"connect", "frobnicate"}, 3},
        {{"", "# a comment", "   ", "\t# another", "bogus"}, 6},
        {{"sleep 10\r", "connect\r", "frob\r"}, 4},
        {{"sleep"}, 2},
        {{"sleep soon"}, 2},
        {{"sleep 5 6"}, 2},
        {{"watchdog 99999999999"}, 2},
        {{"exit"}, 2},
        {{"exit -1"}, 2},
        {{"crash now"}, 2},
        {{"connect", "raw"}, 3},
        {{"connect", "raw 7"}, 3},
        {{"connect", "raw zz"}, 3},
        {{"connect", "bulk 0 41"}, 3},
        {{"connect", "bulk 10 4142"}, 3},
        {{"connect", "bulk 10"}, 3},
        {{"connect", "expect"}, 3},
        {{"connect", "expect go soon"}, 3},
        {{"connect", "send\tgo"}, 3},
        {{"connect", "connect"}, 3},
        {{"send go"}, 2},
        {{"expect go"}, 2},
        {{"connect", "close", "next go"}, 4},
        {{"close"}, 2},
        {{"transcript"}, 2},
    };
    for (const BadCase& c : cases)
    {
        // The offending line is the last one in each row, which makes it a fitting label.
        SCOPED_TRACE(c.script.back());
        StandinScript script(c.script);
        LibrarySide library(script);
        EXPECT_EQ(library.ExitCode(20000), 2);
        // Many of these scripts begin with a valid "connect", so a connection would mean that
        // lines ran before the whole script was checked.
        EXPECT_FALSE(library.WaitConnected(0));
        EXPECT_EQ(script.Transcript(), (Lines{"# bad line " + std::to_string(c.badLine)}));
    }
}

TEST(StandinEnding, CommandLineNeedsThePickerSwitchAndAPipeName)
{
    // Exit code 9 differs from the codes for a refusal and for having no script, so it proves that
    // this script was read and run.
    StandinScript script({"exit 9"});
    StandinScript connecting({"connect"});
    const std::wstring exe = L"\"" + StandinScript::ExePath() + L"\"";
    // Nobody serves this pipe. The rows using it never connect, so the name only has to be
    // present.
    const std::wstring pipe = L"\\\\.\\pipe\\orvstandin-nobody";
    const struct
    {
        std::wstring arguments;
        long code;
    } cases[] = {
        {L"", 2},
        {L" --picker", 2},
        {L" --picker \"\"", 2},
        {L" --pick " + pipe + L" " + script.Argument(), 2},
        {L" --picker " + pipe + L" " + script.Argument() + L" more", 2},
        {L" --picker " + pipe + L" \"" + script.scriptPath() + L".missing\"", 2},
        // Without a script it has nothing to do.
        {L" --picker " + pipe, 0},
        {L" --picker " + pipe + L" " + script.Argument(), 9},
        // Only a pipe that is busy or not there yet is worth waiting for.
        {L" --picker Z:\\no\\such\\folder\\pipe " + connecting.Argument(), 7},
    };
    for (const auto& c : cases)
    {
        // The arguments are wide text, which can't go into the narrow trace message directly.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Starts the program with a hand-made command line, because the arguments themselves are
        // under test.
        EXPECT_EQ(orvtest::RunAndWait(exe + c.arguments, 20000), c.code);
    }
}

} // namespace
