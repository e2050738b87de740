// The reference picker's resident shutting down while a session is open and another hand-off comes:
// the open session cancels (although --choose would have answered "ok"), the new hand-off is
// declined, and the resident ends once the host has closed. And its bounds on sessions that never get
// their request.
#include "resident_probe.h"

#include "peer/resident_handoff.h"

#include "support/test_files.h"
#include "wire/resident_pipe.h"

namespace
{

// FindMain matches this name exactly, case included, so it has to equal the class name the
// resident registers.
constexpr wchar_t kMainClass[] = L"OrvReferenceResident";

// Passed through EnumWindows to FindMain: pid goes in, window comes out and stays null if nothing
// matches.
struct Found
{
    DWORD pid;
    HWND window;
};

BOOL CALLBACK FindMain(HWND window, LPARAM parameter)
{
    auto* found = reinterpret_cast<Found*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t type[64] = {};
    GetClassNameW(window, type, 64);
    // Both checks are needed: the process may own other windows, and another resident may have a
    // window of the same class.
    if (owner == found->pid && wcscmp(type, kMainClass) == 0)
        found->window = window;
    // TRUE continues the enumeration after a match too, so the last matching window would be kept.
    return TRUE;
}

std::string Answer(conformance::PrivatePipe& privatePipe, const std::wstring& name)
{
    DWORD error = 0;
    orv::UniqueFile resident = orv::OpenResidentPipe(name, orv::kResidentOpenMs, error);
    if (!resident)
        return "not opened: " + std::to_string(error);
    std::string line;
    ULONGLONG deadline = GetTickCount64() + orv::kResidentAnswerMs;
    if (!orv::WriteBefore(resident.get(), orv::ServeLine(privatePipe.name(), GetCurrentProcessId()),
                          deadline) ||
        orv::ReadLineBefore(resident.get(), line, deadline) != orv::LineEnd::Line)
        return "no answer";
    return line;
}

struct Resident
{
    orv::UniqueHandle process;
    DWORD pid = 0;
};

// The reference picker as the resident, with `words` after --resident, its output discarded.
Resident StartResident(const std::wstring& words)
{
    std::wstring exe = orvtest::ProgramDir() + L"\\orv_reference.exe";
    std::wstring line = L"\"" + exe + L"\" --resident " + words;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    orv::UniqueFile nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul.get();
    PROCESS_INFORMATION info = {};
    Resident resident;
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info))
        return resident;
    resident.process.reset(info.hProcess);
    CloseHandle(info.hThread);
    resident.pid = info.dwProcessId;
    return resident;
}

// Asks the resident to shut down as a user would, by WM_CLOSE to its main window.
void CloseMainWindow(DWORD pid)
{
    Found main{pid, nullptr};
    EnumWindows(FindMain, reinterpret_cast<LPARAM>(&main));
    ASSERT_NE(main.window, nullptr);
    PostMessageW(main.window, WM_CLOSE, 0, 0);
}

TEST(ReferenceResident, ShutdownCancelsOpenSessionsAndDeclinesHandOffs)
{
    Resident resident = StartResident(L"--choose win.ini");
    ASSERT_TRUE(resident.process);
    HANDLE process = resident.process.get();
    PROCESS_INFORMATION info = {};
    info.dwProcessId = resident.pid;
    std::wstring name = orv::OwnResidentPipeName();
    ASSERT_TRUE(conformance::NameServed(name, 10000));

    // A session that has its request but not yet "go".
    conformance::PrivatePipe first;
    ASSERT_EQ(Answer(first, name), "accept");
    ASSERT_EQ(first.AwaitClient(process, orv::kResidentConnectMs), info.dwProcessId);
    conformance::ResidentSession session(info.dwProcessId);
    first.MoveTo(session.channel());
    std::string request;
    orv::AppendMessage(request, {"mode", "open"});
    orv::AppendMessage(request, {"client", "resident_shutdown_test.exe"});
    orv::AppendMessage(request, {"owner", "0"});
    orv::AppendMessage(request, {"options", "1808"});
    orv::AppendMessage(request, {"folder", "C:\\windows"});
    orv::AppendMessage(request, {"ctlreset"});
    orv::AppendMessage(request, {"ctldone"});
    ASSERT_TRUE(session.channel().Write(request));

    CloseMainWindow(info.dwProcessId);
    Sleep(300);

    conformance::PrivatePipe second;
    EXPECT_EQ(Answer(second, name), "decline\tshutting-down");

    ASSERT_TRUE(session.channel().Write(orv::EncodeMessage({"go"})));
    orv::PickerMessage message;
    ASSERT_TRUE(session.AwaitVerb({"ready"}, message, GetTickCount64() + 5000));
    ASSERT_TRUE(session.Next(message, GetTickCount64() + 5000));
    EXPECT_EQ(message[0], "cancel");
    session.Close();

    ASSERT_EQ(WaitForSingleObject(process, 5000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(conformance::NameServed(name, 0));
}

// Hosts that take a session and never send its request: beyond the bound the resident declines, and
// each such session ends at its request's deadline, which frees its place.
TEST(ReferenceResident, SessionsWithoutARequestAreBoundedInNumberAndTime)
{
    Resident resident = StartResident(L"--choose win.ini --most-sessions 2 --request-limit 1000");
    ASSERT_TRUE(resident.process);
    std::wstring name = orv::OwnResidentPipeName();
    ASSERT_TRUE(conformance::NameServed(name, 10000));

    conformance::PrivatePipe pipes[2];
    conformance::ResidentSession sessions[2] = {conformance::ResidentSession(resident.pid),
                                                conformance::ResidentSession(resident.pid)};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(Answer(pipes[i], name), "accept");
        ASSERT_EQ(pipes[i].AwaitClient(resident.process.get(), orv::kResidentConnectMs), resident.pid);
        pipes[i].MoveTo(sessions[i].channel());
    }
    conformance::PrivatePipe third;
    EXPECT_EQ(Answer(third, name), "decline\tbusy");

    for (conformance::ResidentSession& session : sessions)
    {
        orv::PickerMessage message;
        EXPECT_FALSE(session.Next(message, GetTickCount64() + 10000));
        EXPECT_TRUE(session.broken());
    }
    conformance::PrivatePipe later;
    EXPECT_EQ(Answer(later, name), "accept");

    CloseMainWindow(resident.pid);
    EXPECT_EQ(WaitForSingleObject(resident.process.get(), 10000), WAIT_OBJECT_0);
}

} // namespace
