// The channel against a real peer: how it breaks, what a broken one still does, and that no write or
// read leaves the host's thread waiting on a file manager that stopped or died.
#include "support/launch_fixture.h"

#include "support/leak_probe.h"
#include "wire/overlapped_io.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <thread>

namespace orvtest
{
namespace
{

using orv::PipeChannel;
using orv::UniqueHandle;

constexpr DWORD kLongWaitMs = 15000;
// More than the pipe's outgoing buffer takes without a reader.
const std::string kOverfull(orv::kPipeOutBytes + 2 * PipeChannel::kWritePieceBytes, 'x');

class PipeChannelTest : public LaunchTest
{
  protected:
    // The channel's events come after the fixture's handle snapshot, so closing them restores it.
    void SetUp() override
    {
        LaunchTest::SetUp();
        channel_.emplace();
    }

    // Starts the stand-in on these script lines and connects the channel to it.
    void Launch(const std::vector<std::string>& script)
    {
        standin_.reset();
        script_.emplace(script);
        standin_.emplace(*script_);
        ASSERT_EQ(orv::LaunchFileManager(*channel_, process_), S_OK);
    }

    // Reads until `count` lines arrived, the channel broke or the time ran out.
    std::vector<std::string> Collect(size_t count, DWORD timeoutMs)
    {
        std::vector<std::string> lines;
        ULONGLONG giveUp = GetTickCount64() + timeoutMs;
        while (lines.size() < count && !channel_->broken())
        {
            ULONGLONG now = GetTickCount64();
            if (now >= giveUp)
                break;
            channel_->StartRead();
            if (WaitForSingleObject(channel_->readEvent(), DWORD(giveUp - now)) != WAIT_OBJECT_0)
                break;
            channel_->FinishRead();
            for (std::string& line : channel_->TakeLines())
                lines.push_back(std::move(line));
        }
        return lines;
    }

    // Reads until the receive buffer holds exactly `tail` beyond the lines (which must be `lines`).
    void CollectWithTail(const std::vector<std::string>& lines, std::string_view tail)
    {
        std::vector<std::string> got;
        ULONGLONG giveUp = GetTickCount64() + kLongWaitMs;
        while ((got.size() < lines.size() || channel_->receiveBuffer().Pending() != tail) &&
               !channel_->broken() && GetTickCount64() < giveUp)
        {
            channel_->StartRead();
            if (WaitForSingleObject(channel_->readEvent(), kLongWaitMs) != WAIT_OBJECT_0)
                break;
            channel_->FinishRead();
            for (std::string& line : channel_->TakeLines())
                got.push_back(std::move(line));
        }
        ASSERT_EQ(got, lines);
        ASSERT_EQ(channel_->receiveBuffer().Pending(), tail);
    }

    // Closes the channel, checks how the stand-in ended and that nothing was left open.
    void Finish(long exitCode)
    {
        channel_->CloseChannel();
        EXPECT_EQ(ExitCodeWithin(process_.get(), kLongWaitMs), exitCode);
        process_.reset();
        ExpectNoHandleLeft();
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const std::string& line : script_->Transcript())
            if (line.rfind("# ", 0) != 0)
                messages.push_back(line);
        return messages;
    }

    std::optional<PipeChannel> channel_;
    UniqueHandle process_;
    std::optional<StandinScript> script_;
    std::optional<ScopedStandin> standin_;
};

// Every script ends its stand-in on its own, even when a test goes wrong.
const std::string kWatchdog = "watchdog 40000";

// Writes to the pipe past the channel, as a witness that the pipe itself still works.
bool WriteBeside(HANDLE pipe, std::string_view bytes)
{
    UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped = {};
    overlapped.hEvent = done.get();
    orv::IoResult written = orv::AwaitStarted(
        pipe, overlapped, WriteFile(pipe, bytes.data(), DWORD(bytes.size()), nullptr, &overlapped));
    return written.ok() && written.bytes == bytes.size();
}

UniqueHandle StartProcess(std::wstring commandLine)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(StandinScript::ExePath().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &info))
        return UniqueHandle();
    CloseHandle(info.hThread);
    return UniqueHandle(info.hProcess);
}

// A pipe opened like the library's, the type and read mode aside, with its client end in this process.
struct OwnPipe
{
    explicit OwnPipe(DWORD typeAndReadMode)
    {
        static LONG counter = 0;
        name = L"\\\\.\\pipe\\orvtest-channel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(InterlockedIncrement(&counter));
        server = CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            typeAndReadMode | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 65536, 0, nullptr);
        client.reset(
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }

    std::wstring name;
    HANDLE server = INVALID_HANDLE_VALUE; // handed to a channel
    orv::UniqueFile client;
};

// A write that fails breaks the channel; from then on Write refuses without a system call, which
// would have set the last error.
TEST_F(PipeChannelTest, FailedWriteBreaksAndLaterWritesMakeNoSystemCall)
{
    Launch({kWatchdog, "connect", "close"});
    ASSERT_EQ(ExitCodeWithin(process_.get(), kLongWaitMs), 0);
    constexpr DWORD kUntouched = 0x2BAD;
    SetLastError(kUntouched);
    EXPECT_FALSE(channel_->Write("first\n"));
    EXPECT_NE(GetLastError(), kUntouched) << "the first write reached the pipe";
    EXPECT_TRUE(channel_->broken());
    SetLastError(kUntouched);
    EXPECT_FALSE(channel_->Write("second\n"));
    EXPECT_EQ(GetLastError(), kUntouched) << "a broken channel touched the pipe";
    channel_->StartRead();
    EXPECT_FALSE(channel_->readPending()) << "a broken channel starts no read";

    PipeChannel unconnected;
    SetLastError(kUntouched);
    EXPECT_FALSE(unconnected.Write("x\n"));
    EXPECT_EQ(GetLastError(), kUntouched);
    unconnected.CloseChannel();
    Finish(0);
}

// A 0-byte write on a byte pipe completes no read (Wine), so a message pipe delivers the empty read.
TEST_F(PipeChannelTest, EmptyReadLeavesTheChannelHealthy)
{
    OwnPipe pipe(PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE);
    ASSERT_NE(pipe.server, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(pipe.client);
    channel_->Adopt(pipe.server);
    auto send = [&](std::string_view bytes) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(pipe.client.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr));
    };
    auto receive = [&] {
        channel_->StartRead();
        ASSERT_TRUE(channel_->readPending());
        ASSERT_EQ(WaitForSingleObject(channel_->readEvent(), kLongWaitMs), WAIT_OBJECT_0);
        channel_->FinishRead();
    };
    send("par");
    receive();
    EXPECT_EQ(channel_->receiveBuffer().Pending(), "par");
    send("");
    receive();
    EXPECT_FALSE(channel_->broken());
    EXPECT_EQ(channel_->receiveBuffer().Pending(), "par");
    EXPECT_TRUE(channel_->TakeLines().empty());
    send("t\n");
    receive();
    EXPECT_EQ(channel_->TakeLines(), std::vector<std::string>{"part"});
    EXPECT_FALSE(channel_->broken());
    channel_->CloseChannel();
    pipe.client.reset();
    ExpectNoHandleLeft();
}

// The read is outstanding when the stand-in closes, because it closes only after "go" came.
TEST_F(PipeChannelTest, PeerClosingBreaksTheOutstandingReadAndTheTailIsDropped)
{
    Launch({kWatchdog, "connect", "send hello", "raw 70 61", "expect go", "close"});
    CollectWithTail({"hello"}, "pa");
    channel_->StartRead();
    ASSERT_TRUE(channel_->readPending());
    ASSERT_TRUE(channel_->Write("go\n"));
    ASSERT_EQ(WaitForSingleObject(channel_->readEvent(), kLongWaitMs), WAIT_OBJECT_0);
    channel_->FinishRead();
    EXPECT_TRUE(channel_->broken());
    EXPECT_FALSE(channel_->readPending());
    EXPECT_EQ(channel_->receiveBuffer().Pending(), "pa") << "the failed read appended nothing";
    EXPECT_TRUE(channel_->TakeLines().empty());
    channel_->StartRead();
    EXPECT_FALSE(channel_->readPending());
    EXPECT_FALSE(channel_->Write("late\n"));
    channel_->CloseChannel();
    EXPECT_EQ(channel_->receiveBuffer().Size(), 0u);
    Finish(0);
}

TEST_F(PipeChannelTest, CloseWithAReadOutstandingCancelsItAndCanBeRepeated)
{
    // After the script the stand-in reads on until the pipe breaks.
    Launch({kWatchdog, "connect", "send hello", "raw 74 61 69 6c"});
    CollectWithTail({"hello"}, "tail");
    channel_->StartRead();
    ASSERT_TRUE(channel_->readPending());
    channel_->CloseChannel();
    EXPECT_FALSE(channel_->readPending());
    EXPECT_EQ(channel_->pipe(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(channel_->receiveBuffer().Size(), 0u);
    channel_->CloseChannel();
    EXPECT_FALSE(channel_->Write("late\n"));
    channel_->StartRead();
    EXPECT_FALSE(channel_->readPending());
    Finish(0);
}

// The peer sleeps without reading. The write gives up at the deadline; the broken channel then adds
// nothing to the pipe, which still works: the stand-in wakes and finds the marker written beside it
// right after the bytes of the abandoned write.
TEST_F(PipeChannelTest, WriteToAPeerThatStopsReadingFailsAtTheDeadline)
{
    Launch({kWatchdog, "connect", "send ready", "sleep 5000", "expect marker 20000"});
    ASSERT_EQ(Collect(1, kLongWaitMs), std::vector<std::string>{"ready"});
    channel_->writeDeadlineMs = 1000;
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(channel_->Write(kOverfull));
    ULONGLONG elapsed = GetTickCount64() - start;
    std::printf("the write gave up after %llu ms\n", elapsed);
    EXPECT_TRUE(channel_->broken());
    EXPECT_GE(elapsed, channel_->writeDeadlineMs / 2) << "failed before the deadline";
    EXPECT_LT(elapsed, 4000u) << "waited for the peer instead of the deadline";
    EXPECT_FALSE(channel_->Write("after\n"));
    ASSERT_TRUE(WriteBeside(channel_->pipe(), "\nmarker\n"));
    script_->WaitForLine("marker", kLongWaitMs);
    std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "marker");
    for (const std::string& message : messages)
    {
        EXPECT_EQ(message.find("after"), std::string::npos) << "a broken channel wrote";
        EXPECT_TRUE(message == "marker" || message.find_first_not_of('x') == std::string::npos);
    }
    Finish(0);
}

struct PeerEndCase
{
    const char* name;
    bool pipeEndOutlivesPeer; // the pipe stays open elsewhere: only the process's end can stop the write
};

void PrintTo(const PeerEndCase& peerEnd, std::ostream* out)
{
    *out << peerEnd.name;
}

class PeerEndTest : public PipeChannelTest, public ::testing::WithParamInterface<PeerEndCase>
{
};

TEST_P(PeerEndTest, WriteFailsWhenThePeersProcessEnds)
{
    std::optional<OwnPipe> pipe;
    if (GetParam().pipeEndOutlivesPeer)
    {
        pipe.emplace(PIPE_TYPE_BYTE | PIPE_READMODE_BYTE);
        ASSERT_NE(pipe->server, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(pipe->client);
        channel_->Adopt(pipe->server);
        script_.emplace(std::vector<std::string>{kWatchdog, "sleep 1500", "exit 4"});
        process_ = StartProcess(script_->CommandLine(pipe->name));
        ASSERT_TRUE(process_);
    }
    else
    {
        Launch({kWatchdog, "connect", "send ready", "sleep 1500", "exit 4"});
        ASSERT_EQ(Collect(1, kLongWaitMs), std::vector<std::string>{"ready"});
    }
    channel_->WatchProcess(process_.get());
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(channel_->Write(kOverfull));
    ULONGLONG elapsed = GetTickCount64() - start;
    std::printf("the write gave up after %llu ms\n", elapsed);
    EXPECT_TRUE(channel_->broken());
    EXPECT_LT(elapsed, channel_->writeDeadlineMs) << "waited for the deadline";
    channel_->CloseChannel();
    if (pipe)
        pipe->client.reset();
    Finish(4);
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerEndTest,
                         ::testing::Values(PeerEndCase{"its_pipe_end_closes_with_it", false},
                                           PeerEndCase{"its_pipe_end_outlives_it", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The deadline holds for each piece, not for the whole write: a reader that is slow but steady gets
// everything although it takes longer than the deadline.
TEST_F(PipeChannelTest, SlowSteadyReaderGetsAWriteThatOutlastsTheDeadline)
{
    OwnPipe pipe(PIPE_TYPE_BYTE | PIPE_READMODE_BYTE);
    ASSERT_NE(pipe.server, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(pipe.client);
    channel_->Adopt(pipe.server);
    // A piece takes four reads, 160 ms; the whole write 32 reads, well past the deadline.
    channel_->writeDeadlineMs = 500;
    constexpr size_t kSize = size_t(8) * PipeChannel::kWritePieceBytes;
    std::string got;
    std::thread reader([&] {
        std::vector<char> chunk(PipeChannel::kWritePieceBytes / 4);
        DWORD count = 0;
        while (got.size() < kSize &&
               ReadFile(pipe.client.get(), chunk.data(), DWORD(chunk.size()), &count, nullptr))
        {
            got.append(chunk.data(), count);
            Sleep(40);
        }
    });
    ULONGLONG start = GetTickCount64();
    bool written = channel_->Write(std::string(kSize, 'x'));
    ULONGLONG elapsed = GetTickCount64() - start;
    std::printf("%zu MiB written to the slow reader in %llu ms\n", kSize >> 20, elapsed);
    // A failed write leaves the reader waiting until the channel closes.
    if (!written)
        channel_->CloseChannel();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_FALSE(channel_->broken());
    EXPECT_EQ(got.size(), kSize);
    EXPECT_GT(elapsed, channel_->writeDeadlineMs) << "the reader was too quick to tell";
    channel_->CloseChannel();
    pipe.client.reset();
    ExpectNoHandleLeft();
}

// Both sides write 8 MiB at once. The stand-in reads while it writes, so the channel's write completes
// although the channel reads nothing meanwhile.
TEST_F(PipeChannelTest, LargeWriteWhileThePeerWritesALargeMessage)
{
    constexpr size_t kSize = size_t(8) << 20;
    Launch({kWatchdog, "connect", "bulk " + std::to_string(kSize) + " 61", "raw 0a", "expect done 30000"});
    ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(channel_->Write(std::string(kSize, 'b') + "\ndone\n"));
    std::printf("8 MiB written in %llu ms\n", GetTickCount64() - start);
    std::vector<std::string> lines = Collect(1, 30000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0] == std::string(kSize, 'a')) << "a line of " << lines[0].size() << " bytes";
    script_->WaitForLine("done", kLongWaitMs);
    std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0] == std::string(kSize, 'b')) << "a line of " << messages[0].size() << " bytes";
    EXPECT_EQ(messages[1], "done");
    Finish(0);
}

// A line of 1 MiB arrives whole; 70 MiB without an LF break the channel once more than 64 MiB wait,
// and closing gives the memory back.
TEST_F(PipeChannelTest, OverlongMessageBreaksTheChannelWhileALargeOneArrives)
{
    constexpr size_t kLarge = size_t(1) << 20;
    size_t memoryBefore = PagefileUsage();
    Launch({kWatchdog, "connect", "bulk " + std::to_string(kLarge) + " 61", "raw 0a",
            "bulk " + std::to_string(size_t(70) << 20) + " 62"});
    ULONGLONG start = GetTickCount64();
    std::vector<std::string> lines = Collect(2, 60000);
    std::printf("broken after %llu ms\n", GetTickCount64() - start);
    EXPECT_TRUE(channel_->broken());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0] == std::string(kLarge, 'a')) << "a line of " << lines[0].size() << " bytes";
    EXPECT_EQ(channel_->receiveBuffer().Size(), 0u) << "the overlong message is dropped";
    lines = {};
    channel_->CloseChannel();
    size_t memoryAfter = PagefileUsage();
    std::printf("memory grew by %zu KiB\n", (memoryAfter - std::min(memoryAfter, memoryBefore)) >> 10);
    EXPECT_LT(memoryAfter, memoryBefore + (16 << 20)) << "the receive buffer was not released";
    // The stand-in is still in its write when the pipe goes.
    Finish(5);
}

// The stand-in writes messages in pieces of 1 to 7 bytes, a few reads apart, with a message longer than
// a read among them; then the channel writes as many messages one by one.
TEST_F(PipeChannelTest, ManyMessagesInSmallPiecesKeepTheirOrder)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i)
        expected.push_back("m" + std::to_string(i) + (i % 7 == 0 ? "\t" : "") + (i % 50 == 0 ? "\r" : ""));
    std::string stream;
    for (const std::string& message : expected)
        stream += message + "\n";
    // The CR before an LF is a line end, not part of the message.
    for (std::string& message : expected)
        if (message.back() == '\r')
            message.pop_back();
    // The long message goes in between two messages near the middle.
    size_t middle = stream.find('\n', stream.size() / 2) + 1;
    expected.insert(expected.begin() +
                        std::count(stream.begin(), stream.begin() + std::ptrdiff_t(middle), '\n'),
                    std::string(40000, 'c'));
    std::vector<std::string> script = {kWatchdog, "connect"};
    for (size_t at = 0, piece = 0; at < stream.size(); ++piece)
    {
        if (at == middle)
        {
            script.push_back("bulk 40000 63");
            script.push_back("raw 0a");
        }
        size_t size =
            std::min({piece % 7 + 1, stream.size() - at, at < middle ? middle - at : stream.size()});
        std::string hex = "raw";
        for (unsigned char byte : stream.substr(at, size))
        {
            char digits[4];
            std::snprintf(digits, sizeof digits, " %02x", byte);
            hex += digits;
        }
        script.push_back(hex);
        if (piece % 10 == 9)
            script.push_back("sleep 2");
        at += size;
    }
    script.push_back("expect end 30000");
    Launch(script);
    EXPECT_EQ(Collect(expected.size(), 30000), expected);

    std::vector<std::string> sent;
    for (int i = 0; i < 300; ++i)
    {
        sent.push_back("w" + std::to_string(i));
        ASSERT_TRUE(channel_->Write(sent.back() + "\n"));
    }
    sent.push_back("end");
    ASSERT_TRUE(channel_->Write("end\n"));
    script_->WaitForLine("end", kLongWaitMs);
    EXPECT_EQ(Messages(), sent);
    Finish(0);
}

} // namespace
} // namespace orvtest
