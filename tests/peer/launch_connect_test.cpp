// Starting the stand-in and the connection wait: who may connect, when, and what is left afterwards.
#include "support/launch_fixture.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

namespace orvtest
{
namespace
{

using orv::LaunchFileManager;
using orv::PipeChannel;
using orv::UniqueHandle;

// Every script ends its stand-in on its own, even when a test goes wrong.
const std::string kWatchdog = "watchdog 25000";

TEST_F(LaunchTest, NoExecutableStartsNothing)
{
    // The counter is compared with its value before the launch, since earlier launches in the same
    // process may have raised it.
    LONG counter = orv::PrivatePipeCounter;
    {
        PipeChannel channel;
        UniqueHandle process;
        EXPECT_EQ(LaunchFileManager(channel, process), E_FAIL);
        EXPECT_FALSE(process);
        EXPECT_FALSE(channel.pipe() != INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(orv::PrivatePipeCounter, counter) << "no pipe is made before a file manager is found";
    ExpectNoHandleLeft();
}

// A folder passes resolution; starting it fails, and the working "Exe" behind it is not tried.
TEST_F(LaunchTest, FolderFailsToStartWithoutFallingThrough)
{
    UseStandin({kWatchdog, "connect", "send hello"});
    RegistrySandbox::SetText(L"Software\\orv\\FilePicker", L"Exe", StandinScript::ExePath());
    SetEnvironment(L"ORVPICK_EXE", dir_.path().c_str());
    LONG counter = orv::PrivatePipeCounter;
    {
        PipeChannel channel;
        UniqueHandle process;
        EXPECT_EQ(LaunchFileManager(channel, process), E_FAIL);
        EXPECT_FALSE(process);
    }
    // One pipe was made for the folder and no second one for another candidate; unlike with no
    // executable at all, the pipe comes before the attempt to start.
    EXPECT_EQ(orv::PrivatePipeCounter, counter + 1);
    ExpectNoHandleLeft();
}

TEST_F(LaunchTest, ConsecutiveRunsConnectOverDistinctPipes)
{
    UseStandin({kWatchdog, "connect", "send hello"});
    std::wstring names[2];
    for (std::wstring& name : names)
    {
        Observed seen;
        PipeChannel channel;
        UniqueHandle process;
        ASSERT_EQ(LaunchFileManager(channel, process, Observe(seen)), S_OK);
        // Copied out because seen goes with this round, while the names are compared after both.
        name = seen.pipeName;
        ASSERT_TRUE(process);
        // Two handles to one process may differ in value, so the process ids are compared.
        EXPECT_EQ(GetProcessId(process.get()), GetProcessId(seen.process.get()));
        EXPECT_EQ(ReadLines(channel, 10000), std::vector<std::string>{"hello"});
        // For process 1234 and a counter of 7 the name has to start with \\.\pipe\orvpicker-1234-
        // and end in -7; what lies between is not checked.
        std::wstring prefix = L"\\\\.\\pipe\\orvpicker-" + std::to_wstring(GetCurrentProcessId()) + L"-";
        EXPECT_EQ(name.substr(0, prefix.size()), prefix);
        std::wstring counter = L"-" + std::to_wstring(orv::PrivatePipeCounter);
        EXPECT_EQ(name.substr(name.size() - counter.size()), counter);
        // A broken pipe ends the stand-in normally.
        channel.CloseChannel();
        EXPECT_EQ(ExitCodeWithin(process.get(), 10000), 0);
    }
    EXPECT_NE(names[0], names[1]);
    ExpectNoHandleLeft();
}

// The stand-in connects and writes before ConnectNamedPipe is called: that call then reports
// ERROR_PIPE_CONNECTED, which is a connection.
TEST_F(LaunchTest, ClientConnectedBeforeTheWaitCounts)
{
    UseStandin({kWatchdog, "connect", "send hello"});
    bool early = false;
    orv::LaunchSeams seams;
    seams.beforeConnect = [&early](HANDLE pipe, const std::wstring&, HANDLE) {
        for (int i = 0; i < 500 && !early; ++i)
        {
            DWORD available = 0;
            early = PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0;
            if (!early)
                Sleep(20);
        }
    };
    PipeChannel channel;
    UniqueHandle process;
    ASSERT_EQ(LaunchFileManager(channel, process, seams), S_OK);
    ASSERT_TRUE(early) << "the stand-in did not connect before the wait";
    EXPECT_EQ(ReadLines(channel, 10000), std::vector<std::string>{"hello"});
    channel.CloseChannel();
    EXPECT_EQ(ExitCodeWithin(process.get(), 10000), 0);
    // The channel and the process are not in an inner scope here, so their handles have to be
    // closed by hand before they are counted.
    process.reset();
    ExpectNoHandleLeft();
}

TEST_F(LaunchTest, ExitBeforeConnectingIsNoticedWithinAPoll)
{
    UseStandin({kWatchdog, "exit 5"});
    Observed seen;
    {
        PipeChannel channel;
        UniqueHandle process;
        ULONGLONG start = GetTickCount64();
        EXPECT_EQ(LaunchFileManager(channel, process, Observe(seen)), E_FAIL);
        ULONGLONG elapsed = GetTickCount64() - start;
        std::printf("launch gave up %llu ms after the start\n", elapsed);
        // The time includes starting the process, so the bound is far wider than a single poll.
        EXPECT_LT(elapsed, 5000u);
        EXPECT_FALSE(process);
    }
    // The observer's own handle keeps the exit code readable after the launch has let go of the
    // process. 5 is the script's code; a process ended by the launch would show 1.
    EXPECT_EQ(ExitCodeWithin(seen.process.get(), 5000), 5) << "the process ended by itself";
    seen.process.reset();
    ExpectNoHandleLeft();
}

TEST_F(LaunchTest, NeverConnectingIsGivenUpAtTheLimitAndEnded)
{
    UseStandin({kWatchdog, "sleep 25000"});
    Observed seen;
    {
        PipeChannel channel;
        UniqueHandle process;
        ULONGLONG start = GetTickCount64();
        EXPECT_EQ(LaunchFileManager(channel, process, Observe(seen)), E_FAIL);
        ULONGLONG elapsed = GetTickCount64() - start;
        std::printf("launch gave up %llu ms after the start\n", elapsed);
        EXPECT_GE(elapsed, orv::kConnectLimitMs);
        EXPECT_FALSE(process);
    }
    EXPECT_EQ(ExitCodeWithin(seen.process.get(), 5000), 1) << "terminated by the launch";
    seen.process.reset();
    ExpectNoHandleLeft();
}

TEST_F(LaunchTest, AFailedConnectWaitEndsTheLaunchAtOnce)
{
    // The stand-in would connect after a while; the wait fails before that and is not retried.
    UseStandin({kWatchdog, "sleep 3000", "connect"});
    Observed seen;
    // Only connectWait is replaced; the observer stays in beforeConnect and still fills
    // seen.process, which the exit code check needs.
    orv::LaunchSeams seams = Observe(seen);
    int waits = 0;
    // Stands in for the wait itself and sets the last error as a failing Windows call would. The
    // count shows that the launch did not wait again.
    seams.connectWait = [&waits](DWORD, const HANDLE*, DWORD) {
        ++waits;
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    };
    {
        PipeChannel channel;
        UniqueHandle process;
        EXPECT_EQ(LaunchFileManager(channel, process, seams), E_FAIL);
        EXPECT_FALSE(process);
    }
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(ExitCodeWithin(seen.process.get(), 5000), 1) << "terminated by the launch";
    seen.process.reset();
    ExpectNoHandleLeft();
}

// Another process of the user opens the pipe by its name first: the launch must not hand it the
// dialog, and the file manager it started must not be left behind.
TEST_F(LaunchTest, SquatterIsRefusedAndTheFileManagerEnded)
{
    UseStandin({kWatchdog, "sleep 5000", "connect", "send hello"});
    Observed seen;
    orv::UniqueFile squatter;
    orv::LaunchSeams seams = Observe(seen);
    // The observer is kept aside and called from the new hook, because assigning beforeConnect
    // replaces it and seen would otherwise stay empty.
    auto observe = seams.beforeConnect;
    seams.beforeConnect = [&](HANDLE pipe, const std::wstring& pipeName, HANDLE process) {
        observe(pipe, pipeName, process);
        squatter.reset(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   0, nullptr));
    };
    {
        PipeChannel channel;
        UniqueHandle process;
        EXPECT_EQ(LaunchFileManager(channel, process, seams), E_FAIL);
        EXPECT_FALSE(process);
        EXPECT_FALSE(channel.pipe() != INVALID_HANDLE_VALUE);
    }
    ASSERT_TRUE(squatter) << "the squatter could not open the pipe";
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(squatter.get(), "x\n", 2, &written, nullptr)) << "the server end is closed";
    EXPECT_EQ(ExitCodeWithin(seen.process.get(), 5000), 1) << "terminated by the launch";
    // This client handle belongs to the test process and would be counted as left over.
    squatter.reset();
    seen.process.reset();
    ExpectNoHandleLeft();
}

// Returns the raw TOKEN_USER, or nothing on failure. Its Sid points into the same buffer, so the
// vector must be kept as long as the SID is in use.
std::vector<BYTE> CurrentUser()
{
    UniqueHandle token;
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return {};
    // This call is expected to fail and only reports the size needed. Should it report none, the
    // second call fails as well and the result is empty.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return {};
    return user;
}

TEST_F(LaunchTest, PipeAdmitsOnlyTheUserAndSystem)
{
    UseStandin({kWatchdog, "exit 0"});
    std::vector<BYTE> user = CurrentUser();
    ASSERT_FALSE(user.empty());
    PSID userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    // An ASSERT inside the hook leaves only the hook, not the test. checked is set on its last
    // line, so it shows that the hook ran and got to the end.
    bool checked = false;
    orv::LaunchSeams seams;
    seams.beforeConnect = [&](HANDLE pipe, const std::wstring&, HANDLE) {
        PACL dacl = nullptr;
        orv::UniqueLocalMem<void> descriptor;
        ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, descriptor.put()),
                  DWORD(ERROR_SUCCESS));
        // A null DACL would grant everyone full access, and it has no entries to examine.
        ASSERT_NE(dacl, nullptr);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
        EXPECT_TRUE(control & SE_DACL_PROTECTED) << "inherited entries would widen it";
        // Exactly two entries, together with both flags below, leave no room for a third account;
        // the same account listed twice would leave the other flag unset.
        ASSERT_EQ(dacl->AceCount, 2);
        bool userSeen = false;
        bool systemSeen = false;
        for (WORD i = 0; i < dacl->AceCount; ++i)
        {
            ACCESS_ALLOWED_ACE* ace = nullptr;
            ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
            // The cast above fits only entries of this type, in which the SID is stored inline
            // from SidStart on. It also rules out a deny entry being counted as access.
            ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            PSID sid = &ace->SidStart;
            userSeen |= EqualSid(sid, userSid) != FALSE;
            systemSeen |= IsWellKnownSid(sid, WinLocalSystemSid) != FALSE;
        }
        EXPECT_TRUE(userSeen);
        EXPECT_TRUE(systemSeen);
        checked = true;
    };
    {
        PipeChannel channel;
        UniqueHandle process;
        EXPECT_EQ(LaunchFileManager(channel, process, seams), E_FAIL);
    }
    EXPECT_TRUE(checked);
    ExpectNoHandleLeft();
}

} // namespace
} // namespace orvtest
