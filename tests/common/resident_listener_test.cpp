// The resident side's shared listener, in this process: a Show of this process served through it,
// its answers to every kind of bad hand-off, and the pipe facts it relies on.
#include "peer/private_pipe.h"
#include "peer/resident_handoff.h"
#include "resident_listener.h"
#include "support/show_fixture.h"

#include "base/raii.h"
#include "wire/overlapped_io.h"

#include <thread>

using orvtest::kCancelled;

namespace
{

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring OwnExe()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

// Reads from an overlapped pipe until `until` has arrived or `ms` have passed; what came.
std::string ReadUntil(HANDLE pipe, const std::string& until, DWORD ms)
{
    std::string got;
    orv::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ULONGLONG giveUp = GetTickCount64() + ms;
    while (got.find(until) == std::string::npos && GetTickCount64() < giveUp)
    {
        char chunk[4096];
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event.get();
        ResetEvent(event.get());
        BOOL started = ReadFile(pipe, chunk, sizeof chunk, nullptr, &overlapped);
        orv::IoResult read = orv::IoStarted(started)
                                 ? orv::AwaitIoUntil(pipe, overlapped, giveUp)
                                 : orv::IoResult{orv::IoOutcome::Failed, 0, GetLastError()};
        if (!read.ok())
            break;
        got.append(chunk, read.bytes);
    }
    return got;
}

void WriteAll(HANDLE pipe, const std::string& bytes)
{
    orv::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    (void)orv::AwaitStarted(pipe, overlapped,
                            WriteFile(pipe, bytes.data(), DWORD(bytes.size()), nullptr, &overlapped));
}

// The listener on a thread of its own for the life of the object.
class RunningListener
{
  public:
    explicit RunningListener(orvtools::ResidentListener::AcceptFn accept)
        : listener_({4, std::move(accept)}), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        started_ = listener_.Start();
        if (!started_)
            thread_ = std::thread([this] { listener_.Run(stop_.get()); });
    }
    ~RunningListener()
    {
        SetEvent(stop_.get());
        if (thread_.joinable())
            thread_.join();
    }
    const char* started() const { return started_; }
    const std::wstring& name() const { return listener_.name(); }

  private:
    orvtools::ResidentListener listener_;
    orv::UniqueHandle stop_;
    const char* started_ = nullptr;
    std::thread thread_;
};

// A client closed just before may still hold its instance until the listener sees it go: wait for a
// free one, as any client of a busy pipe does.
orv::UniqueFile OpenClient(const std::wstring& name)
{
    ULONGLONG deadline = GetTickCount64() + 5000;
    for (;;)
    {
        orv::UniqueFile pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        if (pipe || GetLastError() != ERROR_PIPE_BUSY || GetTickCount64() >= deadline)
            return pipe;
        WaitNamedPipeW(name.c_str(), 100);
    }
}

class ResidentListener : public orvtest::OwnedShowFixture
{
  protected:
    void SetUp() override
    {
        OwnedShowFixture::SetUp();
        orv::ForgetResidentFailure();
        // The resident is this very program: it is then the file manager this Show would start.
        SetEnvironmentVariableW(L"ORVPICK_EXE", OwnExe().c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"ORVPICK_EXE", nullptr);
        orv::ForgetResidentFailure();
        OwnedShowFixture::TearDown();
    }
    bool Logged(const std::string& part) const
    {
        for (const std::string& line : log.Lines())
        {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(ResidentListener, ServesAShowOnTheAcceptedPrivatePipe)
{
    std::thread session;
    std::string received;
    RunningListener listener([&](orv::UniqueFile& pipe, const orv::ServeRequest& request) -> const char* {
        if (request.hostPid != GetCurrentProcessId())
            return "unexpected";
        session = std::thread([owned = std::move(pipe), &received] {
            received = ReadUntil(owned.get(), "go\n", 10000);
            WriteAll(owned.get(), "ready\t0\ncancel\n");
            received += ReadUntil(owned.get(), "close\n", 10000);
        });
        return nullptr;
    });
    ASSERT_EQ(listener.started(), nullptr);
    orv::FileDialog* dialog = NewDialog();

    EXPECT_EQ(dialog->Show(owner), kCancelled);
    if (session.joinable())
        session.join();
    EXPECT_TRUE(Logged("resident: " + std::to_string(GetCurrentProcessId()) + " serves this Show"));
    EXPECT_NE(received.find("mode\topen\n"), std::string::npos);
    EXPECT_NE(received.find("close\n"), std::string::npos);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(ResidentListener, AnswersEveryBadHandOffWithADeclineAndServesOthersMeanwhile)
{
    RunningListener listener(
        [](orv::UniqueFile&, const orv::ServeRequest&) -> const char* { return "busy"; });
    ASSERT_EQ(listener.started(), nullptr);
    // A client that holds its line must not delay the others.
    orv::UniqueFile silent = OpenClient(listener.name());
    ASSERT_TRUE(silent);

    std::string pid = std::to_string(GetCurrentProcessId());
    std::string other = std::to_string(GetCurrentProcessId() + 4);
    std::string pipe = "\\\\\\\\.\\\\pipe\\\\orvpicker-";
    struct Case
    {
        std::string line;
        std::string answer;
    };
    const Case cases[] = {
        {"hello\n", "decline\tverb\n"},
        {"serve\t2\t" + pipe + "1-2-3\t" + pid + "\n", "decline\tversion\n"},
        {"serve\t1\t" + pipe + "1-2-3\n", "decline\tfields\n"},
        {"serve\t1\t\\\\\\\\server\\\\pipe\\\\x\t" + pid + "\n", "decline\tname\n"},
        {"serve\t1\t" + pipe + "a\\\\..\\\\b\t" + pid + "\n", "decline\tname\n"},
        {"serve\t1\t" + pipe + "1-2-3\tx" + pid + "\n", "decline\tpid\n"},
        {"serve\t1\t" + pipe + other + "-2-3\t" + other + "\n", "decline\tpid\n"},
        // The name must carry the line's pid, which is the client's.
        {"serve\t1\t" + pipe + "1-2-3\t" + pid + "\n", "decline\tname\n"},
        {"serve\t1\t" + pipe + "none-here\t" + pid + "\n", "decline\tname\n"},
        {"serve\t1\t" + pipe + pid + "-0-0\t" + pid + "\n", "decline\tconnect\n"},
        {std::string(5000, 'x'), "decline\ttoo-long\n"},
        {"serve\t1\t" + pipe + pid + "-0-0\t" + pid + "\t" + std::string(5000, 'x') + "\n",
         "decline\ttoo-long\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line.substr(0, 60));
        orv::UniqueFile client = OpenClient(listener.name());
        ASSERT_TRUE(client);
        WriteAll(client.get(), c.line);
        EXPECT_EQ(ReadUntil(client.get(), "\n", 3000), c.answer);
    }

    // A name of another process's pipe, or the resident's own, is declined before anything opens it.
    std::wstring foreign = orv::FormatPipeName(GetCurrentProcessId() + 4, GetTickCount(), 1);
    orv::UniqueFile bait(CreateNamedPipeW(foreign.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                          PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(bait);
    orv::UniqueHandle baitEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED baitConnect = {};
    baitConnect.hEvent = baitEvent.get();
    ASSERT_FALSE(ConnectNamedPipe(bait.get(), &baitConnect));
    ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    for (const std::wstring& name : {foreign, listener.name()})
    {
        orv::UniqueFile client = OpenClient(listener.name());
        WriteAll(client.get(), orv::ServeLine(name, GetCurrentProcessId()));
        EXPECT_EQ(ReadUntil(client.get(), "\n", 3000), "decline\tname\n");
    }
    EXPECT_EQ(orv::CompletedIo(bait.get(), baitConnect).outcome, orv::IoOutcome::Pending);
    orv::DrainIo(bait.get(), baitConnect);

    // A whole hand-off the program declines: the private pipe was opened, then closed again.
    std::wstring name;
    orv::UniqueFile privatePipe = orv::CreatePrivatePipe(name);
    ASSERT_TRUE(privatePipe);
    orv::UniqueFile client = OpenClient(listener.name());
    WriteAll(client.get(), orv::ServeLine(name, GetCurrentProcessId()));
    EXPECT_EQ(ReadUntil(client.get(), "\n", 3000), "decline\tbusy\n");
}

TEST(ResidentListenerClaim, OneResidentPerUserAndSession)
{
    orvtools::ResidentListener first({2});
    ASSERT_EQ(first.Start(), nullptr);
    orvtools::ResidentListener second({2});
    EXPECT_STREQ(second.Start(), "another resident");
}

// Under Wine 8 the first instance's flag is not enforced for a pipe of several instances: a squatter
// that made the name first does not stop a resident from adding its own. On Windows it does.
TEST(ResidentListenerClaim, FirstInstanceFlagIsUnenforcedUnderWine)
{
    orv::TokenFacts facts;
    ASSERT_EQ(orv::ReadProcessTokenFacts(GetCurrentProcess(), facts), nullptr);
    std::wstring name = L"\\\\.\\pipe\\orvpicker-test-first-" + std::to_wstring(GetCurrentProcessId());
    orv::UniqueFile squatter(
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(squatter);
    orv::UniqueFile first = orvtools::CreateResidentInstance(name, facts.logonSid, 4, true);
    EXPECT_EQ(bool(first), UnderWine());
}

} // namespace
