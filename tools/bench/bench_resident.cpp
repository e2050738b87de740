// Every resident here is started by the benchmark from the path ORVPICK_EXE names, so that Show trusts
// it, with its output to NUL (the table is this program's output), and ended by it. This process runs
// with the limited token (tools/bench.sh starts it through orv_limited.exe): an elevated host never
// hands off.
#include "bench_resident.h"

#include "bench_trials.h"

#include "peer/resident_handoff.h"
#include "wire/resident_pipe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace orvbench
{
namespace
{

// The title of the row in Concurrent spells this number out in words, so the two have to change
// together.
constexpr int kConcurrentShows = 8;
constexpr DWORD kServedWithinMs = 10000;
// Running out of this time is no failure by itself: ToGo then goes on and judges the run by its
// other checks.
constexpr DWORD kSessionEndMs = 5000;

std::wstring PeerPath()
{
    return ProgramFolder() + L"\\orv_bench_peer.exe";
}

std::wstring ReferencePath()
{
    return ProgramFolder() + L"\\orv_reference.exe";
}

// Carried through EnumWindows as its LPARAM. The count covers windows whose WM_CLOSE was really
// posted, and zero tells ~Resident that there is nothing to wait for politely.
struct Closing
{
    DWORD pid;
    int windows;
};

// Returns TRUE even after a match, since a process may own several top-level windows and FALSE
// would stop the enumeration. The message is posted, not sent, so a window that no longer answers
// cannot block the benchmark.
BOOL CALLBACK CloseWindowOf(HWND window, LPARAM parameter)
{
    auto* closing = reinterpret_cast<Closing*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == closing->pid && PostMessageW(window, WM_CLOSE, 0, 0))
        ++closing->windows;
    return TRUE;
}

// A resident started for some rows; ended when it goes.
class Resident
{
  public:
    // Starts the process and returns once its pipe can be reached, the process has ended, or
    // kServedWithinMs has passed. In the last two cases, or when the start itself failed,
    // serving() stays false and the rows go on without figures.
    Resident(const std::wstring& exe, const std::wstring& arguments)
    {
        std::wstring line = L"\"" + exe + L"\" " + arguments;
        // The handle to NUL must be inheritable, and CreateProcessW must be called with
        // inheritance on, or the child could not use it as its standard handles.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        orv::UniqueFile nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                        nullptr));
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = nul.get();
        PROCESS_INFORMATION info = {};
        // CreateProcessW may write into the command line it is given, hence a string of our own
        // and data() rather than a literal.
        if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                           ProgramFolder().c_str(), &startup, &info))
        {
            process_.reset(info.hProcess);
            pid_ = info.dwProcessId;
            // The temporary closes the thread's handle at once; the process handle alone is kept.
            orv::UniqueHandle(info.hThread);
        }
        nul.reset();
        std::wstring name = orv::OwnResidentPipeName();
        ULONGLONG giveUp = GetTickCount64() + kServedWithinMs;
        while (process_ && !serving_ && GetTickCount64() < giveUp &&
               WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT)
        {
            // WaitNamedPipeW fails immediately while no instance of the pipe exists, whatever its
            // timeout says, so the short sleep below keeps this loop from spinning while the
            // resident starts up.
            serving_ = WaitNamedPipeW(name.c_str(), 20) != FALSE;
            if (!serving_)
                Sleep(10);
        }
    }
    ~Resident()
    {
        if (!process_)
            return;
        // The reference picker shuts down on WM_CLOSE; the peer has no window and is simply ended.
        Closing closing{pid_, 0};
        EnumWindows(CloseWindowOf, reinterpret_cast<LPARAM>(&closing));
        if (closing.windows == 0 || WaitForSingleObject(process_.get(), 3000) != WAIT_OBJECT_0)
            TerminateProcess(process_.get(), 1);
        // TerminateProcess only begins the end of a process. Waiting here keeps a dying resident
        // from overlapping with the next one, or with a baseline that must run without any.
        WaitForSingleObject(process_.get(), 5000);
    }
    Resident(const Resident&) = delete;
    Resident& operator=(const Resident&) = delete;

    bool serving() const { return serving_; }

  private:
    orv::UniqueHandle process_;
    DWORD pid_ = 0;
    bool serving_ = false;
};

// The figures of `trials` runs after one unmeasured run; an abandoned run ends them.
std::vector<double> Trials(int trials, bool warmUp, const std::function<double()>& run)
{
    std::vector<double> values;
    // A warm-up that merely gave no figure is ignored; one that was abandoned returns an empty
    // list, which Report treats as a failure.
    if (warmUp && run() == kAbandoned)
        return values;
    for (int i = 0; i < trials; ++i)
    {
        double value = run();
        if (value == kAbandoned)
            break;
        // A missing figure is dropped and not tried again, so the list can be shorter than
        // `trials`.
        if (value >= 0)
            values.push_back(value);
    }
    return values;
}

// Holds what the rows have in common: the trial count, the shared block through which the peer
// reports, and the start path's median. StartedBaseline has to run before ShowToGo, which reads
// that median.
class Rows
{
  public:
    Rows(int trials, bool warmUp, Shared& shared) : trials_(trials), warmUp_(warmUp), shared_(shared) {}

    void StartedBaseline();
    void ShowToGo();
    void FolderChange();
    void Concurrent();
    void Hostile(const char* mode, const std::string& what, double boundMs);
    void FirstShow();

  private:
    // Show to "go" of an Open dialog whose peer cancels; the peer may be started or a resident's.
    double ToGo(const char* row, bool resident);
    // One child of row 10; `resident`: the reference resident is running and must serve it.
    double FirstShowTrial(const std::wstring& kind, bool resident);
    // True when there are figures to print. Otherwise it records the failure and prints the failed
    // row itself, so the caller just returns; going on would take the median of nothing.
    bool Report(const char* row, const std::string& what, const std::vector<double>& values,
                const char* target);

    int trials_;
    bool warmUp_;
    Shared& shared_;
    // Show to "go" with no resident: the start path, this run's row 1.
    double startedMs_ = 0;
};

// The start is taken here and the end by the peer, which stores its own tick count in the shared
// block on reading "go". QueryPerformanceCounter can be compared across processes, so the
// difference leaves out the time the cancel and the return from Show take.
double Rows::ToGo(const char* row, bool resident)
{
    shared_.Prepare(PeerMode::Cancel);
    // Read before Show, so that a session ending before Show returns is still noticed by the wait
    // below.
    LONG ended = shared_->residentSessionsEnded;
    orv::ComPtr<orv::FileDialog> dialog = NewDialog(false);
    NoSystemDialog guard;
    LONGLONG start = Now();
    HRESULT hr = dialog->Show(nullptr);
    // Without a "go" this difference means nothing; `reached` keeps it from being used.
    double ms = Milliseconds(shared_->goTicks - start);
    bool reached = shared_->goTicks != 0;
    if (resident)
    {
        // The resident's session thread works on the same shared block until it counts itself as
        // ended. Preparing the next run before that could change the block under a session still
        // playing its part.
        ULONGLONG giveUp = GetTickCount64() + kSessionEndMs;
        while (shared_->residentSessionsEnded == ended && GetTickCount64() < giveUp)
            Sleep(1);
    }
    else
        shared_.AwaitPeer();
    dialog.Reset();
    if (FellBack(guard, row))
        return kAbandoned;
    // A started peer names itself; a resident's session does not.
    bool servedAsAsked = resident == (shared_->peerProcessId == 0);
    // A figure counts when the dialog was cancelled, "go" was seen and the right kind of peer
    // served it. If a resident was asked for but peerProcessId is 4312, a peer was started
    // instead: true == false gives false, and the run is missing.
    return hr == kCancelled && reached && servedAsAsked ? ms : kMissing;
}

bool Rows::Report(const char* row, const std::string& what, const std::vector<double>& values,
                  const char* target)
{
    if (!values.empty())
        return true;
    ReportFailure(std::string("row ") + row + ", " + what + ": no figures");
    PrintFailedRow(row, what, target);
    return false;
}

void Rows::StartedBaseline()
{
    std::vector<double> values = Trials(trials_, warmUp_, [&] { return ToGo("9", false); });
    // Zero stands for no baseline, and ShowToGo then prints no comparison.
    startedMs_ = values.empty() ? 0 : Median(values);
}

void Rows::ShowToGo()
{
    const char* what = "Show to \"go\" through a resident peer vs the start path (row 1)";
    Resident resident(PeerPath(), L"--resident " + shared_.name() + L" serve");
    std::vector<double> values;
    if (resident.serving())
        values = Trials(trials_, warmUp_, [&] { return ToGo("9", true); });
    if (!Report("9", what, values, "<= 5 ms") || startedMs_ <= 0)
        return;
    double ours = Median(values);
    // The verdict rests on the absolute time; the ratio is there to be read. With 4 ms against 20
    // ms the row shows 0.2 and passes because 4 <= 5.
    PrintRow("9", what, Format("%.2f ms", ours), Format("%.2f ms", startedMs_), ours / startedMs_, "<= 5 ms",
             ours <= 5);
}

void Rows::FolderChange()
{
    const char* what = "Show to first OnFolderChange through the reference resident vs Wine's own dialog";
    SetEnvironmentVariableW(L"ORVPICK_EXE", ReferencePath().c_str());
    {
        Resident resident(ReferencePath(), L"--resident --cancel");
        auto ours = [&] {
            orv::ComPtr<orv::FileDialog> dialog = NewDialog(false);
            orv::ComPtr<HostSink> sink = NewSink(true);
            DWORD cookie = 0;
            dialog->Advise(sink.Get(), &cookie);
            NoSystemDialog guard;
            LONGLONG start = Now();
            HRESULT hr = dialog->Show(nullptr);
            // A zero tick count means the event never came, so no difference is taken.
            double ms = sink->firstFolderChange ? Milliseconds(sink->firstFolderChange - start) : kMissing;
            dialog->Unadvise(cookie);
            sink.Reset();
            dialog.Reset();
            if (FellBack(guard, "7"))
                return kAbandoned;
            return hr == E_ABORT ? ms : kMissing;
        };
        // When no resident is serving, the pair stays empty but still carries the trial count into
        // Measured.
        Pair pair;
        if (resident.serving())
            pair = Interleave(
                trials_, ours, [] { return SystemDialogToFolderChange(); }, warmUp_);
        else
            pair.trials = trials_;
        if (Measured("7", what, pair, "<= 1.5"))
        {
            double o = Median(pair.ours);
            double b = Median(pair.baseline);
            PrintRow("7", what, Format("%.2f ms", o), Format("%.2f ms", b), o / b, "<= 1.5", o / b <= 1.5);
        }
    }
    // Put back after the resident has ended, because the rows that follow expect a started picker
    // to be the peer, which fills in the shared block.
    SetEnvironmentVariableW(L"ORVPICK_EXE", PeerPath().c_str());
}

// Each thread's Show, from a common start to its return; negative when it was not served.
double ConcurrentShow(HANDLE go)
{
    // A failed CoInitializeEx must not be balanced by CoUninitialize, so this returns before
    // reaching it.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return kMissing;
    double ms = kMissing;
    {
        // The inner block has the dialog and the sink released while the thread's apartment still
        // exists; CoUninitialize must come after that.
        orv::ComPtr<orv::FileDialog> dialog = NewDialog(false);
        orv::ComPtr<HostSink> sink = NewSink(true);
        DWORD cookie = 0;
        dialog->Advise(sink.Get(), &cookie);
        NoSystemDialog guard;
        // The dialog is created and the sink connected before this wait, which keeps the set-up
        // out of the time.
        WaitForSingleObject(go, INFINITE);
        LONGLONG start = Now();
        HRESULT hr = dialog->Show(nullptr);
        if (hr == E_ABORT && sink->firstFolderChange && !guard.refused())
            ms = Milliseconds(Now() - start);
        dialog->Unadvise(cookie);
        sink.Reset();
        dialog.Reset();
    }
    CoUninitialize();
    return ms;
}

void Rows::Concurrent()
{
    std::string what = "eight Shows at once through the reference resident: slowest vs median";
    SetEnvironmentVariableW(L"ORVPICK_EXE", ReferencePath().c_str());
    std::vector<double> slowest;
    std::vector<double> medians;
    int unserved = 0;
    {
        Resident resident(ReferencePath(), L"--resident --cancel");
        auto trial = [&] {
            // Manual-reset, so one SetEvent lets every waiting thread go; an auto-reset event
            // would release a single one and the joins below would never finish.
            orv::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            // Sized before the threads start and filled with kMissing. Each thread writes just its
            // own element, so no lock is needed, and the joins make the results visible here.
            std::vector<double> times(kConcurrentShows, kMissing);
            std::vector<std::thread> threads;
            for (int i = 0; i < kConcurrentShows; ++i)
                threads.emplace_back([&, i] { times[size_t(i)] = ConcurrentShow(go.get()); });
            // Gives the threads time to create their dialogs and reach the wait. A slower one is
            // not lost: the event stays set, and its clock starts when it gets there.
            Sleep(50);
            SetEvent(go.get());
            for (std::thread& thread : threads)
                thread.join();
            // One unserved Show discards the whole trial, so `slowest` and `medians` grow
            // together. It also fails the row at the end, however good the other trials were.
            if (std::any_of(times.begin(), times.end(), [](double t) { return t < 0; }))
            {
                ++unserved;
                return kMissing;
            }
            slowest.push_back(*std::max_element(times.begin(), times.end()));
            medians.push_back(Median(times));
            return slowest.back();
        };
        if (resident.serving())
            Trials(trials_, warmUp_, trial);
        // The warm-up's figures are not kept.
        if (warmUp_ && !slowest.empty() && slowest.size() > size_t(trials_))
        {
            // More entries than trials means that the warm-up and every trial were served: with 5
            // trials there are 6 entries, and the first is the warm-up's. Both lists lose it to
            // stay in step.
            slowest.erase(slowest.begin());
            medians.erase(medians.begin());
        }
    }
    SetEnvironmentVariableW(L"ORVPICK_EXE", PeerPath().c_str());
    if (unserved)
        std::fprintf(stderr, "bench: row 9, %s: %d trials had a Show not served\n", what.c_str(), unserved);
    if (!Report("9", what, slowest, "<= 4"))
        return;
    double o = Median(slowest);
    double b = Median(medians);
    PrintRow("9", what, Format("%.2f ms", o), Format("%.2f ms", b), o / b, "<= 4",
             unserved == 0 && o / b <= 4);
}

// The first and third quartiles, by linear interpolation between the sorted values.
std::pair<double, double> Quartiles(std::vector<double> values)
{
    // Needs at least one value, as size() - 1 would wrap on an empty list. For 10, 20, 30, 40 the
    // first quartile lies at position 0.25 * 3 = 0.75, giving 10 + 10 * 0.75 = 17.5; the third
    // lies at 2.25, giving 32.5.
    std::sort(values.begin(), values.end());
    auto at = [&](double fraction) {
        double position = fraction * double(values.size() - 1);
        size_t below = size_t(position);
        // Keeps the upper neighbour inside the list; with a single value both indices are 0 and
        // that value is returned.
        size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - double(below));
    };
    return {at(0.25), at(0.75)};
}

void Rows::Hostile(const char* mode, const std::string& what, double boundMs)
{
    // Widens the mode character by character, which is right for plain ASCII words such as "hold"
    // and "accept".
    std::wstring arguments = L"--resident " + shared_.name() + L" " + std::wstring(mode, mode + strlen(mode));
    std::vector<double> first;
    std::vector<double> next;
    std::vector<double> plain;
    // Connections the resident saw during the remembered Shows: the skip must make none.
    LONG remembered = 0;
    // The skip lives in this process, so it is forgotten before each trial; and the baseline needs no
    // resident at all, so each trial starts one and ends it, and the baseline's Show comes before it
    // in even trials and after it in odd ones.
    auto trial = [&](int index) {
        // Changing the baseline's place from trial to trial keeps a slow drift of the machine from
        // favouring one side.
        double none = index % 2 == 0 ? ToGo("9", false) : kMissing;
        double ms = kMissing;
        double after = kMissing;
        LONG connections = 0;
        {
            // The inner scope ends the resident before the odd trials' baseline runs.
            Resident resident(PeerPath(), arguments);
            if (!resident.serving())
                return false;
            // Makes the next Show really try the resident. Both Shows pass false to ToGo, because
            // the resident never serves them and a started peer has to do so in the end.
            orv::ForgetResidentFailure();
            ms = ToGo("9", false);
            // Now remembered: no connection at all.
            LONG before = shared_->residentConnections;
            // The counter is read after the first Show, so that Show's own connection is not held
            // against this one.
            after = ToGo("9", false);
            connections = shared_->residentConnections - before;
        }
        if (index % 2 == 1)
            none = ToGo("9", false);
        orv::ForgetResidentFailure();
        // The three figures are kept together or not at all, so the lists have equal lengths and
        // one check for emptiness further down covers them all.
        if (ms >= 0 && after >= 0 && none >= 0)
        {
            first.push_back(ms);
            next.push_back(after);
            plain.push_back(none);
            remembered += connections;
        }
        return true;
    };
    // The work is done in the condition: a resident that does not serve makes trial() return false
    // and ends the loop. There is no warm-up here, whatever warmUp_ says.
    for (int i = 0; i < trials_ && trial(i); ++i)
    {
    }
    std::string target = "<= +" + Format("%.0f", boundMs) + " ms";
    if (!Report("9", what, first, target.c_str()))
        return;
    double o = Median(first);
    double n = Median(next);
    double b = Median(plain);
    // Judged by the difference, not the ratio: with a bound of 600, 620 ms against 30 ms passes,
    // since 590 <= 600, although the ratio is above 20.
    PrintRow("9", what + " vs no resident", Format("%.2f ms", o), Format("%.2f ms", b), o / b, target.c_str(),
             o - b <= boundMs);
    // Within the start path's own spread: a remembered Show faster than its first quartile is no fault.
    std::pair<double, double> spread = Quartiles(plain);
    // Two conditions have to hold: not one connection in the kept trials, and a median no higher
    // than the baseline's third quartile. A single connection fails the row even if the time is
    // good.
    PrintRow("9",
             "  the next Show while it is remembered vs no resident (" + std::to_string(remembered) +
                 " connections; no resident's quartiles " + Format("%.2f", spread.first) + "-" +
                 Format("%.2f ms)", spread.second),
             Format("%.2f ms", n), Format("%.2f ms", b), n / b, "0, <= Q3",
             remembered == 0 && n <= spread.second);
}

// Runs one Show in a new process, since a first Show can be measured only once per process, and
// reads the figure from the child's output. Exit status 0 with no text counts as missing too.
double Rows::FirstShowTrial(const std::wstring& kind, bool resident)
{
    shared_.Prepare(PeerMode::Ready);
    std::string output;
    DWORD status = RunSelf(L"--first " + kind, output);
    bool ours = kind == L"ours";
    // The system's dialog starts no peer, and neither does a Show served by the resident, so there
    // is a peer to wait for in this one case.
    if (ours && !resident)
        shared_.AwaitPeer();
    if (status == kChildFellBack)
    {
        std::fprintf(stderr, "bench: row 10: Show fell back to the system's dialog in the child\n");
        return kAbandoned;
    }
    // A started peer names itself; through the reference resident no peer of ours is started.
    bool servedAsAsked = !ours || (shared_->peerProcessId == 0) == resident;
    if (status == 0 && !output.empty() && servedAsAsked)
        return std::atof(output.c_str());
    std::fprintf(stderr, "bench: row 10: a child (%ls%s) ended with %lu%s\n", kind.c_str(),
                 resident ? ", resident" : "", static_cast<unsigned long>(status),
                 servedAsAsked ? "" : ", served by the wrong peer");
    return kMissing;
}

void Rows::FirstShow()
{
    // Used as the baseline of both pairs and measured afresh for each. Its `resident` argument has
    // no effect, as the check on who served applies to "ours" alone.
    auto system = [&] { return FirstShowTrial(L"system", false); };
    const char* started = "first Show of a fresh process, start path, vs Wine's own dialog (reference)";
    Pair pair = Interleave(
        trials_, [&] { return FirstShowTrial(L"ours", false); }, system, warmUp_);
    if (Measured("10", started, pair, "-"))
    {
        double o = Median(pair.ours);
        double b = Median(pair.baseline);
        // This row is for reference: it has no target and is printed as passed whatever the ratio.
        PrintRow("10", started, Format("%.2f ms", o), Format("%.2f ms", b), o / b, "-", true);
    }
    // The reference resident, as row 7's: a resident's "ready" must name a window of its own, and the
    // peer has none.
    const char* through = "first Show of a fresh process through the reference resident vs Wine's own dialog";
    SetEnvironmentVariableW(L"ORVPICK_EXE", ReferencePath().c_str());
    {
        Resident resident(ReferencePath(), L"--resident --cancel");
        Pair served;
        if (resident.serving())
            served = Interleave(
                trials_, [&] { return FirstShowTrial(L"ours", true); }, system, warmUp_);
        else
            served.trials = trials_;
        if (Measured("10", through, served, "<= 1.5"))
        {
            double o = Median(served.ours);
            double b = Median(served.baseline);
            PrintRow("10", through, Format("%.2f ms", o), Format("%.2f ms", b), o / b, "<= 1.5",
                     o / b <= 1.5);
        }
    }
    SetEnvironmentVariableW(L"ORVPICK_EXE", PeerPath().c_str());
}

} // namespace

// Standard output must carry the figure and nothing else, because FirstShowTrial parses it from
// the start. Status 0 goes with a figure, 1 means none was obtained, 2 an unknown kind, and
// kChildFellBack that the system's dialog was asked for.
int FirstShowChild(const std::string& kind)
{
    if (kind == "system")
    {
        double ms = SystemDialogToFolderChange(Now());
        if (ms < 0)
            return 1;
        std::printf("%.3f\n", ms);
        return 0;
    }
    if (kind != "ours")
        return 2;
    double ms = kMissing;
    HRESULT hr = E_FAIL;
    bool refused = false;
    {
        NoSystemDialog guard;
        // The clock starts before CoCreateInstance, so loading and creating the dialog count
        // towards a first Show. FolderChange, in contrast, starts its clock just before Show.
        LONGLONG start = Now();
        orv::ComPtr<IFileDialog> dialog;
        if (FAILED(
                CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
            return 1;
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        dialog->SetOptions(options | FOS_DONTADDTORECENT);
        orv::ComPtr<HostSink> sink = NewSink(true);
        DWORD cookie = 0;
        dialog->Advise(sink.Get(), &cookie);
        hr = dialog->Show(nullptr);
        if (sink->firstFolderChange)
            ms = Milliseconds(sink->firstFolderChange - start);
        dialog->Unadvise(cookie);
        // Read while the guard still exists; the exit status is chosen after the block.
        refused = guard.refused();
    }
    if (refused)
        return int(kChildFellBack);
    if (hr != E_ABORT || ms < 0)
        return 1;
    std::printf("%.3f\n", ms);
    return 0;
}

// ORVPICK_EXE has to name the peer when row 9 begins, as its baseline depends on a started peer.
// Rows 7 and 10 set it back to the peer when they finish, so they may run first.
void ResidentRows(int trials, bool warmUp, bool row7, bool row9, bool row10, Shared& shared)
{
    Rows rows(trials, warmUp, shared);
    if (row7)
        rows.FolderChange();
    if (row10)
        rows.FirstShow();
    if (!row9)
        return;
    rows.StartedBaseline();
    rows.ShowToGo();
    rows.Concurrent();
    rows.Hostile("hold", "a resident that holds the hand-off unanswered: Show to \"go\"", 600);
    rows.Hostile("accept", "a resident that accepts and never connects: Show to \"go\"", 2100);
}

} // namespace orvbench
