// The host options: what the command line sets, the request's protocol line alone rewritten, and the
// foreground's hand-back at "close" judged by the order of what the system saw.
#include "host_options.h"

#include "base/raii.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using conformance::DialogOptions;
using conformance::Taken;

TEST(HostOptions, TakesEachOptionWithItsValueAndRefusesBadOnes)
{
    struct Case
    {
        std::vector<std::wstring> args;
        Taken taken;
        size_t last;
    } cases[] = {
        {{L"--folders"}, Taken::Yes, 0},
        {{L"--options", L"0x3808"}, Taken::Yes, 1},
        {{L"--options", L"12296"}, Taken::Yes, 1},
        {{L"--options", L"0x1zz"}, Taken::Bad, 0},
        {{L"--options", L"-1"}, Taken::Bad, 0},
        {{L"--options", L"0x100000000"}, Taken::Bad, 0},
        {{L"--options"}, Taken::Bad, 0},
        {{L"--root"}, Taken::Bad, 0},
        {{L"--places", L""}, Taken::Bad, 0},
        {{L"--protocol", L"3"}, Taken::Yes, 1},
        {{L"--save"}, Taken::No, 0},
    };
    for (const Case& c : cases)
    {
        DialogOptions options;
        size_t i = 0;
        EXPECT_EQ(conformance::TakeHostOption(c.args, i, options), c.taken) << c.args[0];
        if (c.taken == Taken::Yes)
        {
            EXPECT_EQ(i, c.last) << c.args[0];
        }
    }
    DialogOptions options;
    std::vector<std::wstring> args = {L"--options", L"12296",    L"--multi", L"--places",
                                      L"a",         L"--places", L"b"};
    for (size_t i = 0; i < args.size(); ++i)
        ASSERT_EQ(conformance::TakeHostOption(args, i, options), Taken::Yes);
    EXPECT_EQ(*options.options, FILEOPENDIALOGOPTIONS(0x3008));
    EXPECT_EQ(options.added, FILEOPENDIALOGOPTIONS(FOS_ALLOWMULTISELECT));
    EXPECT_EQ(options.places, (std::vector<std::wstring>{L"a", L"b"}));
}

TEST(HostOptions, RewritesTheProtocolLineAlone)
{
    const std::string request = "protocol\t2\nmode\topen\ntitle\tprotocol\n";
    DialogOptions options;
    EXPECT_EQ(conformance::RewriteRequest(request, options), request);
    options.protocol = "x\ty";
    EXPECT_EQ(conformance::RewriteRequest(request, options),
              "protocol\tx\\ty\nmode\topen\ntitle\tprotocol\n");
}

// What the report printed, from this process's standard output.
class Captured
{
  public:
    Captured() : saved_(GetStdHandle(STD_OUTPUT_HANDLE))
    {
        HANDLE read = nullptr, write = nullptr;
        CreatePipe(&read, &write, nullptr, 1 << 16);
        read_.reset(read);
        write_.reset(write);
        SetStdHandle(STD_OUTPUT_HANDLE, write);
    }
    ~Captured() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
    std::string Text()
    {
        std::string text;
        DWORD available = 0;
        if (PeekNamedPipe(read_.get(), nullptr, 0, nullptr, &available, nullptr) && available)
        {
            text.resize(available);
            DWORD got = 0;
            ReadFile(read_.get(), text.data(), available, &got, nullptr);
            text.resize(got);
        }
        return text;
    }

  private:
    HANDLE saved_;
    orv::UniqueHandle read_;
    orv::UniqueHandle write_;
};

// A picker window on a thread of its own, in the foreground, that goes at "close" with or without
// handing the foreground back first.
std::string HandBack(bool handsBack)
{
    conformance::OwnerWindow owner(true);
    orv::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    orv::UniqueHandle close(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HWND picker = nullptr;
    std::thread thread([&] {
        picker = CreateWindowExW(0, L"STATIC", L"picker", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
        SetForegroundWindow(picker);
        SetEvent(ready.get());
        WaitForSingleObject(close.get(), 5000);
        // The judge is watching by then.
        Sleep(300);
        if (handsBack)
            SetForegroundWindow(owner.get());
        DestroyWindow(picker);
    });
    WaitForSingleObject(ready.get(), 5000);
    std::string text;
    if (GetForegroundWindow() == picker)
    {
        Captured captured;
        conformance::Report report;
        SetEvent(close.get());
        owner.JudgeHandBack(picker, report);
        text = captured.Text();
    }
    SetEvent(close.get());
    thread.join();
    return text;
}

// Where the system reports no events of the foreground and of a window's end (Wine), the order
// cannot be told and the check says so; it never passes a picker that did not hand back, nor fails
// one that did.
TEST(HostOptions, JudgesTheHandBackByWhatCameBeforeThePickerWindowWent)
{
    std::string handedBack = HandBack(true);
    if (handedBack.empty())
        GTEST_SKIP() << "the picker's window could not take the foreground here";
    EXPECT_EQ(handedBack.find("FAIL"), std::string::npos) << handedBack;
    EXPECT_NE(handedBack.find("foreground:"), std::string::npos) << handedBack;
    std::string left = HandBack(false);
    EXPECT_EQ(left.find("PASS"), std::string::npos) << left;
    EXPECT_NE(left.find("foreground:"), std::string::npos) << left;
}

} // namespace
