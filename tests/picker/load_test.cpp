// Volume through one run: many messages, huge fields, many controls and results, many runs. Figures
// are printed, never asserted on. ORV_LOAD_SCALE (tools/soak.sh) multiplies the counts.
#include "base/log.h"
#include "load_probes.h"
#include "probe_helpers.h"
#include "support/show_fixture.h"
#include "support/leak_probe.h"
#include "support/log_gate_holder.h"
#include "text/utf.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

using orvtest::HandleSlots;
using orvtest::Hex;
using orvtest::kCancelled;
using orvtest::NoteTick;
using orvtest::PeakSampler;
using orvtest::Scale;
using orvtest::timerGaps;

namespace
{

double MiB(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

int timerTicks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD)
{
    ++timerTicks;
}

class Load : public orvtest::ShowFixture
{
  protected:
    orv::FileDialog* Quiet()
    {
        orv::FileDialog* dialog = NewDialog();
        dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
        return dialog;
    }
};

TEST_F(Load, OneMessageCostsASmallMultipleOfItsSize)
{
    constexpr size_t kSize = 8000000;
    constexpr double kBound = 64.0 * 1024 * 1024;
    orv::FileDialog* dialog = Quiet();
    SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
    orv::ResetLogForTesting();

    // Refused whole at its first (empty) entry: this bounds the reading of a message.
    Script({"expect go", "send ready\t1", "raw " + Hex("sel"), "bulk " + std::to_string(kSize) + " 09",
            "raw 0a", "send cancel"});
    PeakSampler tabsSampler;
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    double tabs = tabsSampler.Stop();
    EXPECT_TRUE(dialog->Parts().results.selectionPaths().empty());
    TranscriptWhenDone();

    // "C:\\xab" and so on: short, valid and distinct (the x keeps out device names such as "con").
    std::string paths = "sel";
    size_t count = 0;
    for (; paths.size() < kSize; ++count)
    {
        std::string name = "x";
        for (size_t n = count; name.size() == 1 || n > 0; n /= 26)
            name += char('a' + n % 26);
        paths += "\tC:\\\\" + name;
    }
    Script({"expect go", "send ready\t1", "raw " + Hex(paths + "\n"), "send cancel"});
    size_t entries = 0;
    sink.actions["OnSelectionChange"] = [&](IUnknown*) {
        entries = dialog->Parts().results.selectionPaths().size();
    };
    PeakSampler pathsSampler;
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    double accepted = pathsSampler.Stop();
    TranscriptWhenDone();
    printf("an %.0f MB \"sel\": of TABs, peak %+.1f MiB; of %zu short paths, peak %+.1f MiB\n",
           double(kSize) / 1e6, MiB(tabs), entries, MiB(accepted));
    EXPECT_EQ(entries, count);
    EXPECT_LE(tabs, kBound);
    EXPECT_LE(accepted, kBound);
}

TEST_F(Load, BurstOfMessagesIsHandledInOrder)
{
    const int count = 100000 * Scale();
    std::string bytes = "ready\t1\n";
    for (int i = 0; i < count; ++i)
        bytes += "sel\tC:\\\\f" + std::to_string(i) + "\n";
    bytes += "filename\tlast\ncancel\n";
    orv::FileDialog* dialog = Quiet();
    int seen = 0;
    int outOfOrder = 0;
    sink.actions["OnSelectionChange"] = [&](IUnknown*) {
        if (dialog->Parts().results.selectionPaths() != orv::PathList{L"C:\\f" + std::to_wstring(seen)})
            ++outOfOrder;
        ++seen;
    };
    Script({"expect go", "raw " + Hex(bytes)});
    // Off, as hosts run by default: a log line per message would dominate the figure.
    SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
    orv::ResetLogForTesting();

    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    ULONGLONG elapsed = GetTickCount64() - start;
    printf("%d messages (%.1f MiB) in one write, log off: %llu ms\n", count, MiB(double(bytes.size())),
           elapsed);
    EXPECT_EQ(seen, count);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(dialog->Parts().results.selectionPaths(), orv::PathList{L"C:\\f" + std::to_wstring(count - 1)});
    EXPECT_EQ(dialog->Parts().settings.fileName(), L"last");
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
}

TEST_F(Load, BurstsKeepTheHostsTimerGoing)
{
    // A 100 ms timer of the host's, through a burst of slow sink calls and through a flood of empty
    // lines: the pipe wins every wait, so only the pumping between messages lets the timer run.
    const int slowCount = 100;
    const size_t emptyLines = size_t(20) << 20;
    std::string slow = "ready\t1\n";
    for (int i = 0; i < slowCount; ++i)
        slow += "sel\tC:\\\\f" + std::to_string(i) + "\n";
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        int sinkMs;
    } cases[] = {
        {"100 \"sel\", 50 ms in the sink each", {"expect go", "raw " + Hex(slow), "send cancel"}, 50},
        {"20 MiB of bare LFs",
         {"expect go", "send ready\t1", "bulk " + std::to_string(emptyLines) + " 0a", "send cancel"},
         0},
    };
    SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
    orv::ResetLogForTesting();
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = Quiet();
        int seen = 0;
        sink.actions["OnSelectionChange"] = [&](IUnknown*) {
            ++seen;
            Sleep(DWORD(c.sinkMs));
        };
        Script(c.lines);
        timerGaps = {GetTickCount64(), 0, 0};
        UINT_PTR timer = SetTimer(nullptr, 0, 100, NoteTick);
        ULONGLONG start = GetTickCount64();
        EXPECT_EQ(dialog->Show(nullptr), kCancelled) << c.what;
        ULONGLONG elapsed = GetTickCount64() - start;
        KillTimer(nullptr, timer);
        ULONGLONG longest = std::max(timerGaps.longest, GetTickCount64() - timerGaps.last);
        printf("%s: Show %llu ms, %d ticks of a 100 ms timer, longest gap %llu ms\n", c.what, elapsed,
               timerGaps.ticks, longest);
        EXPECT_EQ(seen, c.sinkMs ? slowCount : 0) << c.what;
        EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0") << c.what;
        sink.actions.clear();
    }
}

TEST_F(Load, HugeFieldArrivesWhole)
{
    const size_t length = size_t(32) << 20;
    orv::FileDialog* dialog = Quiet();
    Script({"expect go", "raw " + Hex("ready\t1\nfilename\t"), "bulk " + std::to_string(length) + " 61",
            "raw " + Hex("\ncancel\n")});
    size_t memoryBefore = orvtest::PagefileUsage();
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    ULONGLONG elapsed = GetTickCount64() - start;
    ASSERT_EQ(dialog->Parts().settings.fileName().size(), length);
    EXPECT_EQ(dialog->Parts().settings.fileName().find_first_not_of(L'a'), std::wstring::npos);
    printf("a %.0f MiB field: %llu ms, memory %+.1f MiB while the text is held\n", MiB(double(length)),
           elapsed, MiB(double(orvtest::PagefileUsage()) - double(memoryBefore)));
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
}

TEST_F(Load, OverlongMessageBreaksTheChannelAndGivesTheMemoryBack)
{
    const size_t length = (size_t(64) << 20) + (size_t(1) << 20);
    orv::FileDialog* dialog = Quiet();
    Script({"expect go", "send ready\t1", "raw " + Hex("sel\t"), "bulk " + std::to_string(length) + " 61"});
    timerTicks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, CountTick);
    size_t memoryBefore = orvtest::PagefileUsage();
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(dialog->Show(nullptr), kCancelled) << "abandoned after ready, no system dialog";
    ULONGLONG elapsed = GetTickCount64() - start;
    KillTimer(nullptr, timer);
    size_t memoryAfter = orvtest::PagefileUsage();
    printf("%.0f MiB without LF: %llu ms, %d timer ticks dispatched meanwhile, memory %.1f -> %.1f MiB\n",
           MiB(double(length)), elapsed, timerTicks, MiB(double(memoryBefore)), MiB(double(memoryAfter)));
    EXPECT_EQ(dialog->Parts().systemDialog.Attached(), nullptr);
    std::vector<std::string> lines = log.Lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "loop over: done=0 ready=1 quit=0 broken=1 result=800704c7"),
        lines.end());
    EXPECT_LT(memoryAfter, memoryBefore + (size_t(16) << 20)) << "the receive buffer was released";
    EXPECT_EQ(TranscriptWhenDone("# broken").back(), "# broken");
}

TEST_F(Load, ManyControlsGoOutInOneBatch)
{
    const int count = 10000 * Scale();
    orv::FileDialog* dialog = Quiet();
    for (int i = 1; i <= count; ++i)
        ASSERT_EQ(dialog->AddCheckButton(DWORD(i), (L"check " + std::to_wstring(i)).c_str(), i % 2), S_OK);
    Script({"expect go", "send ready\t1", "send cancel"});
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    ULONGLONG elapsed = GetTickCount64() - start;
    std::vector<std::string> transcript = TranscriptWhenDone();
    int controls = 0;
    std::string last;
    for (const std::string& line : transcript)
        if (line.rfind("ctl\t", 0) == 0)
        {
            ++controls;
            last = line;
        }
    printf("%d controls: %llu ms\n", count, elapsed);
    EXPECT_EQ(controls, count);
    EXPECT_EQ(last.substr(0, last.find('\t', 4)), "ctl\t" + std::to_string(count));
}

TEST_F(Load, ManyResultPaths)
{
    const int count = 10000 * Scale();
    std::string bytes = "ready\t1\nok\t1";
    for (int i = 0; i < count; ++i)
        bytes += "\tC:\\\\orv-load\\\\f" + std::to_string(i) + ".txt";
    bytes += "\n";
    orv::FileDialog* dialog = Quiet();
    // Neither the files nor their folder need exist. In a folder that exists the shell's lists for
    // missing files cost Wine about four times as much.
    dialog->SetOptions((dialog->Parts().settings.options() | FOS_ALLOWMULTISELECT) &
                       ~(FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST));
    // The 10,000 items take seconds when the machine is free and several times that when it is busy:
    // the stand-in's default watchdog would end it before the close.
    Script({"watchdog 300000", "expect go", "raw " + Hex(bytes)});
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(dialog->Show(nullptr), S_OK);
    ULONGLONG shown = GetTickCount64() - start;
    IShellItemArray* items = nullptr;
    ASSERT_EQ(dialog->GetResults(&items), S_OK);
    DWORD got = 0;
    items->GetCount(&got);
    items->Release();
    printf("%d result paths: Show %llu ms, GetResults %llu ms\n", count, shown,
           GetTickCount64() - start - shown);
    EXPECT_EQ(got, DWORD(count));
    EXPECT_EQ(dialog->Parts().results.resultPaths().back(),
              L"C:\\orv-load\\f" + std::to_wstring(count - 1) + L".txt");
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
}

TEST_F(Load, ManyShowsInARowLeaveNoHandles)
{
    const int count = 100 * Scale();
    orv::FileDialog* dialog = Quiet();
    Script({"expect go", "send ready\t1", "send cancel"});
    ASSERT_EQ(dialog->Show(nullptr), kCancelled);
    TranscriptWhenDone();
    std::vector<uintptr_t> before = HandleSlots();
    size_t memoryBefore = orvtest::PagefileUsage();
    size_t peak = memoryBefore;
    ULONGLONG start = GetTickCount64();
    int cancelled = 0;
    for (int i = 0; i < count; ++i)
    {
        Script({"expect go", "send ready\t1", "send cancel"});
        log.Clear();
        HRESULT hr = dialog->Show(nullptr);
        cancelled += hr == kCancelled;
        peak = std::max(peak, orvtest::PagefileUsage());
        std::vector<std::string> transcript = TranscriptWhenDone();
        if (hr != kCancelled)
        {
            printf("Show %d returned %08lx; its log and the stand-in's transcript:\n", i,
                   static_cast<unsigned long>(hr));
            for (const std::string& line : log.Lines())
                printf("  log: %s\n", line.c_str());
            for (const std::string& line : transcript)
                printf("  transcript: %s\n", line.c_str());
        }
    }
    ULONGLONG elapsed = GetTickCount64() - start;
    standin.reset();
    script.reset();
    std::vector<uintptr_t> after = HandleSlots();
    printf("%d Shows in a row: %llu ms, %.1f ms each, memory %.1f MiB -> %.1f MiB (peak %.1f MiB), "
           "next handle 0x%llx -> 0x%llx\n",
           count, elapsed, double(elapsed) / count, MiB(double(memoryBefore)),
           MiB(double(orvtest::PagefileUsage())), MiB(double(peak)), (unsigned long long)before[0],
           (unsigned long long)after[0]);
    EXPECT_EQ(cancelled, count);
    EXPECT_EQ(after, before);
}

TEST_F(Load, ShowWithTheLogGateHeldElsewhere)
{
    // One Show of ten incoming messages with the log on, first with the gate free, then with another
    // process holding it as a writer stuck in its write would.
    std::vector<std::string> lines = {"expect go", "send ready\t1"};
    for (int i = 0; i < 8; ++i)
        lines.push_back("send sel\tC:\\\\orv-load\\\\f" + std::to_string(i) + ".txt");
    lines.push_back("send cancel");
    std::unique_ptr<orvtest::LogGateHolder> holder;
    auto timedShow = [&](bool holdGate) {
        orv::FileDialog* dialog = Quiet();
        Script(lines);
        if (holdGate)
        {
            holder = std::make_unique<orvtest::LogGateHolder>();
            EXPECT_TRUE(holder->held());
        }
        ULONGLONG start = GetTickCount64();
        EXPECT_EQ(dialog->Show(nullptr), kCancelled);
        ULONGLONG elapsed = GetTickCount64() - start;
        TranscriptWhenDone();
        return elapsed;
    };
    ULONGLONG free = timedShow(false);
    ULONGLONG held = timedShow(true);
    printf(
        "one Show of 10 messages, log on: %llu ms with the log's gate free, %llu ms with it held elsewhere\n",
        free, held);
    std::vector<std::string> written = log.Lines();
    EXPECT_EQ(
        std::count(written.begin(), written.end(), "log gate busy: writing without it until it is free"), 1)
        << "the gate was waited for once";
    EXPECT_EQ(std::count_if(written.begin(), written.end(),
                            [](const std::string& line) { return line.rfind("got ", 0) == 0; }),
              10)
        << "and every line of the Show was written";
}

// Eight threads, each with its own apartment, dialog and sink, show at the same time. The file manager
// answers with its own process id, so a run that got another run's messages, or two runs sharing one
// file manager, would show as a wrong or repeated id.
struct ThreadTally
{
    int shows = 0;
    int picked = 0;
    int selectionsMatched = 0;
    LONG sinkRefs = 0;
    std::vector<std::wstring> results;
};

void ShowOnItsOwnThread(int shows, ThreadTally& tally)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return;
    {
        orvtest::RecordingSink sink("thread", true);
        auto* dialog = new orv::FileDialog(false);
        // The file managers name files to come.
        dialog->SetOptions((dialog->Parts().settings.options() | FOS_DONTADDTORECENT) & ~FOS_FILEMUSTEXIST);
        DWORD cookie = 0;
        dialog->Advise(sink.Events(), &cookie);
        const orv::PickerResults& results = dialog->Parts().results;
        DWORD sinkThread = 0;
        sink.actions["OnSelectionChange"] = [&](IUnknown*) { sinkThread = GetCurrentThreadId(); };
        for (int i = 0; i < shows; ++i)
        {
            sinkThread = 0;
            ++tally.shows;
            if (dialog->Show(nullptr) != S_OK || results.resultPaths().size() != 1)
                continue;
            ++tally.picked;
            tally.results.emplace_back(results.resultPaths()[0]);
            if (results.selectionPaths() == results.resultPaths() && sinkThread == GetCurrentThreadId())
                ++tally.selectionsMatched;
        }
        dialog->Unadvise(cookie);
        dialog->Release();
        tally.sinkRefs = sink.refs;
    }
    CoUninitialize();
}

// Every thread's tallies; the peak memory seen while they ran.
size_t RunThreads(int threads, int shows, std::vector<ThreadTally>& tallies)
{
    tallies.assign(size_t(threads), ThreadTally());
    std::atomic<int> running{threads};
    std::vector<std::thread> workers;
    for (ThreadTally& tally : tallies)
        workers.emplace_back([&, shows] {
            ShowOnItsOwnThread(shows, tally);
            --running;
        });
    size_t peak = orvtest::PagefileUsage();
    while (running > 0)
    {
        peak = std::max(peak, orvtest::PagefileUsage());
        Sleep(2);
    }
    for (std::thread& worker : workers)
        worker.join();
    return peak;
}

TEST_F(Load, EightThreadsShowAtOnce)
{
    const int threads = 8;
    const int shows = 2 * Scale();
    SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
    orv::ResetLogForTesting();
    // One script for all: each run selects, then picks, a path named by its file manager's process id.
    orvtest::TempDir dir;
    const std::string file = orvtest::WireForm({orv::ToUtf8(dir.path())}) + "\\\\$PID.txt";
    Script({"expect go", "send ready\t1", "send sel\t" + file, "send ok\t1\t" + file});
    std::vector<ThreadTally> tallies;
    RunThreads(threads, 1, tallies); // warm-up: each thread's first COM and window use
    std::vector<uintptr_t> before = HandleSlots();
    size_t memoryBefore = orvtest::PagefileUsage();
    ULONGLONG start = GetTickCount64();
    size_t peak = RunThreads(threads, shows, tallies);
    ULONGLONG elapsed = GetTickCount64() - start;
    // Wine may still be closing an ended thread's own handles when join returns; a leak stays.
    std::vector<uintptr_t> after = HandleSlots();
    // Threads' last handles go a while after they end on a loaded machine; a leak stays.
    auto settle = [](const std::vector<uintptr_t>& start) {
        std::vector<uintptr_t> now = HandleSlots();
        for (int i = 0; i < 250 && now != start; ++i)
        {
            Sleep(20);
            now = HandleSlots();
        }
        return now;
    };
    after = settle(before);
    const std::vector<uintptr_t> firstBefore = before;
    const std::vector<uintptr_t> firstAfter = after;
    // Under load Wine's thread pool may keep another worker, with its handle, after many Shows at
    // once. A leak of ours grows with every round, so some round of the next two must then leave the
    // handles as it found them.
    for (int round = 0; round < 2 && after != before; ++round)
    {
        std::vector<ThreadTally> spare;
        before = after;
        RunThreads(threads, shows, spare);
        after = settle(before);
    }

    std::set<std::wstring> distinct;
    int picked = 0;
    for (const ThreadTally& tally : tallies)
    {
        EXPECT_EQ(tally.shows, shows);
        EXPECT_EQ(tally.picked, shows) << "every Show picked";
        EXPECT_EQ(tally.selectionsMatched, shows) << "each run's selection reached its own thread's sink";
        EXPECT_EQ(tally.sinkRefs, 1) << "every reference on the thread's sink released";
        picked += tally.picked;
        for (const std::wstring& path : tally.results)
        {
            EXPECT_EQ(path.rfind(dir.path() + L"\\", 0), 0u);
            distinct.insert(path);
        }
    }
    EXPECT_EQ(distinct.size(), size_t(picked)) << "no two runs answered by the same file manager";
    printf("%d threads x %d Shows at once: %llu ms (%.1f ms a Show), memory %.1f MiB -> %.1f MiB (peak %.1f "
           "MiB), next handle 0x%llx -> 0x%llx\n",
           threads, shows, elapsed, double(elapsed) / (threads * shows), MiB(double(memoryBefore)),
           MiB(double(orvtest::PagefileUsage())), MiB(double(peak)), (unsigned long long)firstBefore[0],
           (unsigned long long)firstAfter[0]);
    EXPECT_EQ(after, before) << "no handle left behind, in any of three rounds (first: 0x" << std::hex
                             << firstBefore[0] << " -> 0x" << firstAfter[0] << ")";
    EXPECT_LT(orvtest::PagefileUsage(), memoryBefore + (size_t(8) << 20));
}

} // namespace
