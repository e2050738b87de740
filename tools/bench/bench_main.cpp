// The library's costs beside what the platform must spend anyway, measured side by side in one run:
// each case alternates ours and its baseline, trial after trial, and compares their medians. Prints
// one tab-separated row per case: row, case, ours, baseline, ratio, target, met. A case without figures
// is printed as FAILED, says why on stderr, and makes the exit status 1.
//   orv_bench.exe [--trials N] [--rows 123467890] [--smoke]
//   orv_bench.exe --memory ours|shell <folder> <paths>   (one memory trial; prints the peak in bytes)
// --smoke: one trial of each side, no warm-up, each row at its smallest size only; the test command
// runs it to see that every row still runs to its end.
#include "bare_host.h"
#include "bench_support.h"
#include "bench_resident.h"
#include "bench_trials.h"

#include "folders/remembered_folder.h"
#include "wire/codec.h"
#include "peer/launch.h"
#include "picker/live_run.h"
#include "wire/pipe_channel.h"
#include "shell/shell_items.h"
#include "server/file_dialog.h"

#include <psapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvbench
{
namespace
{

// Cases at least this large get the fewer trials of `largeTrials`.
constexpr size_t kMostPaths = 10000;
// The same limit for row 8, where reaching it also turns the warm-up off.
constexpr size_t kMostRecentFiles = 1000;
// A trial that recorded any other number of trips counts as missing.
constexpr LONG kRoundTripsPerShow = 50;
// Long enough for a peer to read a batch of 10,000 controls.
constexpr DWORD kSettleMs = 50;

// The size lists must stay smallest first and never be empty: rows 3 and 4 take the first as the
// smallest and the last as the largest, and Smoke keeps just the first.
struct Settings
{
    int trials = 11;
    int largeTrials = 3;
    int memoryTrials = 3;
    bool warmUp = true;
    // Digits of the rows to run (0: row 10); all by default.
    std::string rows = "123467890";
    // The sizes of rows 3 (paths), 4 (controls), 6 (paths) and 8 (files), smallest first.
    std::vector<size_t> resultPaths = {10, 1000, kMostPaths};
    std::vector<size_t> controls = {10, 1000, 10000};
    size_t memoryPaths = kMostPaths;
    std::vector<size_t> recentFiles = {1, 10, kMostRecentFiles};

    // Leaves 10 paths, 10 controls and 1 recent file. With a single size there is nothing to
    // compare growth against, so the "linear" rows are not printed.
    void Smoke()
    {
        trials = largeTrials = memoryTrials = 1;
        warmUp = false;
        for (std::vector<size_t>* sizes : {&resultPaths, &controls, &recentFiles})
            sizes->resize(1);
        memoryPaths = resultPaths.front();
    }

    // One set of files serves the rows that need paths, so it must be as large as the largest
    // request: 10,000 by default, 10 after Smoke.
    size_t MostFiles() const { return std::max({resultPaths.back(), memoryPaths, recentFiles.back()}); }
};

std::wstring PeerPath()
{
    return ProgramFolder() + L"\\orv_bench_peer.exe";
}

// Puts a comma before each group of three digits, working from the right so that the positions
// still to come stay valid. For 1234567 the commas go in at 4 and then at 1, giving "1,234,567";
// for 10 the loop starts below zero and adds none.
std::string Number(size_t value)
{
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

// Holds what the rows share. Two results pass from one step to a later one: the request bytes from
// OursToGo to BareToGo, and row 1's median from ShowToGo to Controls, so those calls must keep
// their order.
class Bench
{
  public:
    explicit Bench(const Settings& settings) : settings_(settings), files_(settings.MostFiles())
    {
        // Set before any dialog is shown: our side gets neither the peer's path nor the shared
        // name as an argument, while BareHost::Start is handed the same two values directly.
        SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
        SetEnvironmentVariableW(L"ORVPICK_EXE", PeerPath().c_str());
        SetEnvironmentVariableW(L"ORVPICK_EXTRA", shared_.name().c_str());
    }

    void ShowToGo();
    void RoundTrip();
    void Results();
    void Controls();
    void Memory();
    void SystemDialog();
    void RecentDocuments();
    void Residents(bool row7, bool row9, bool row10)
    {
        ResidentRows(settings_.trials, settings_.warmUp, row7, row9, row10, shared_);
    }

  private:
    double OursToGo();
    double BareToGo();

    Settings settings_;
    Shared shared_;
    ResultFiles files_;
    // The request as the peer of the latest OursToGo received it. BareToGo sends these very bytes,
    // so both sides carry the same load.
    std::string requestBytes_;
    // Stays 0 until row 1 has been measured, and Controls takes 0 as "no figure".
    double showToGoMs_ = 0;
};

// Times from just before Show to the tick that the shared block holds for "go", so the work after
// "go" is left out even though Show has yet to return. The dialog is cancelled by the peer, hence
// kCancelled as the expected result.
double Bench::OursToGo()
{
    shared_.Prepare(PeerMode::Cancel);
    orv::ComPtr<orv::FileDialog> dialog = NewDialog(false);
    NoSystemDialog guard;
    LONGLONG start = Now();
    HRESULT hr = dialog->Show(nullptr);
    // Means nothing when goTicks is 0; the `reached` test below then turns the trial into a
    // missing one.
    double ms = Milliseconds(shared_->goTicks - start);
    bool reached = shared_->goTicks != 0;
    shared_.AwaitPeer();
    requestBytes_ = shared_.Captured();
    dialog.Reset();
    if (FellBack(guard, "1"))
        return kAbandoned;
    return hr == kCancelled && reached ? ms : kMissing;
}

// The same span for the baseline. The clock starts before Start, so making the pipe, launching the
// process, connecting and writing the request all count.
double Bench::BareToGo()
{
    shared_.Prepare(PeerMode::Cancel);
    BareHost host;
    LONGLONG start = Now();
    // Without a request captured by an earlier OursToGo there is nothing equal to send, so the
    // trial is missing rather than measured with other bytes.
    if (requestBytes_.empty() || !host.Start(PeerPath(), shared_.name()) || !host.Write(requestBytes_))
        return kMissing;
    std::string line;
    // Other lines are dropped. The loop also ends when the pipe does, and goTicks then decides
    // whether the trial counts.
    while (host.ReadLine(line) && line != "cancel")
    {
    }
    double ms = Milliseconds(shared_->goTicks - start);
    bool reached = shared_->goTicks != 0;
    host.Write("close\n");
    host.Finish();
    return reached ? ms : kMissing;
}

void Bench::ShowToGo()
{
    Pair pair = Interleave(
        settings_.trials, [&] { return OursToGo(); }, [&] { return BareToGo(); }, settings_.warmUp);
    const char* what = "Show to \"go\" vs pipe + process + connect + write";
    if (!Measured("1", what, pair, "<= 1.10"))
        return;
    double ours = Median(pair.ours);
    double bare = Median(pair.baseline);
    // Kept only when the row was measured; after a failure it stays 0 and row 4 reports that it
    // has nothing to compare with.
    showToGoMs_ = ours;
    PrintRow("1", what, Format("%.2f ms", ours), Format("%.2f ms", bare), ours / bare, "<= 1.10",
             ours / bare <= 1.10);
}

// One Show carries many round trips, so launching the peer is not part of the figure. A trial
// yields the median of its trips, and the row compares the medians of those medians.
void Bench::RoundTrip()
{
    std::wstring path = files_.First(1).front();
    // Encoded once and given to the peer on both sides, so the two hosts answer identical lines.
    std::string message = orv::EncodeMessage({"overwrite", Utf8(path)});
    auto collect = [&](std::vector<double>& into) {
        for (LONG i = 0; i < shared_->roundTrips; ++i)
            into.push_back(Milliseconds(shared_->roundTripTicks[i]));
    };
    auto ours = [&] {
        shared_.Prepare(PeerMode::RoundTrips, message, kRoundTripsPerShow);
        orv::ComPtr<orv::FileDialog> dialog = NewDialog(true);
        // Only under it is a host asked at all.
        dialog->SetOptions(dialog->Parts().settings.options() | FOS_OVERWRITEPROMPT);
        orv::ComPtr<HostSink> sink = NewSink(false);
        DWORD cookie = 0;
        dialog->Advise(sink.Get(), &cookie);
        NoSystemDialog guard;
        HRESULT hr = dialog->Show(nullptr);
        shared_.AwaitPeer();
        // Read only after the wait for the peer, when no further trips can be added by it.
        std::vector<double> trips;
        collect(trips);
        dialog->Unadvise(cookie);
        sink.Reset();
        dialog.Reset();
        if (FellBack(guard, "2"))
            return kAbandoned;
        return hr == kCancelled && trips.size() == size_t(kRoundTripsPerShow) ? Median(trips) : kMissing;
    };
    auto bare = [&] {
        shared_.Prepare(PeerMode::RoundTrips, message, kRoundTripsPerShow);
        BareHost host;
        // The bare side opens with "go" alone, as this row measures the exchanges that follow and
        // not the request.
        if (!host.Start(PeerPath(), shared_.name()) || !host.Write("go\n"))
            return kMissing;
        std::string line;
        while (host.ReadLine(line))
        {
            // The 10 here and in substr below is the length of "overwrite" plus its tab, so the
            // rest of the line is the escaped path.
            if (line.compare(0, 10, "overwrite\t") == 0)
            {
                std::string field = orv::UnescapeField(std::string_view(line).substr(10));
                // The first call measures and the second converts. The length is passed
                // explicitly, so no terminator is counted and the string has exactly the path's
                // units.
                int units = MultiByteToWideChar(CP_UTF8, 0, field.data(), int(field.size()), nullptr, 0);
                std::wstring wide(size_t(units), L'\0');
                MultiByteToWideChar(CP_UTF8, 0, field.data(), int(field.size()), wide.data(), units);
                // The item is not used further. Making it before the reply puts its cost inside
                // the measured trip, as the row's name says.
                orv::ComPtr<IShellItem> item = orv::PathToItem(wide);
                host.Write("reply\toverwrite\taccept\n");
            }
            else if (line == "cancel")
            {
                host.Write("close\n");
                break;
            }
        }
        host.Finish();
        std::vector<double> trips;
        collect(trips);
        return trips.size() == size_t(kRoundTripsPerShow) ? Median(trips) : kMissing;
    };
    Pair pair = Interleave(settings_.trials, ours, bare, settings_.warmUp);
    const char* what = "\"overwrite\" to \"reply\" vs ping-pong + PathToItem";
    if (!Measured("2", what, pair, "<= 1.5"))
        return;
    double o = Median(pair.ours);
    double b = Median(pair.baseline);
    PrintRow("2", what, Format("%.3f ms", o), Format("%.3f ms", b), o / b, "<= 1.5", o / b <= 1.5);
}

// The shell's ID lists of the paths it can parse, freed with the object. One pointer a path, as the
// shell's caller needs anyway: row 6 measures this process's peak.
class IdLists
{
  public:
    // `reserve`: room for every path at once, not grown as they come (the memory trial grows it).
    IdLists(const std::vector<std::wstring>& paths, bool reserve)
    {
        if (reserve)
            lists_.reserve(paths.size());
        for (const std::wstring& path : paths)
        {
            // A path that the shell cannot parse is skipped, so count() can be below the number of
            // paths. ShellOnly notices that by comparing the array's count with what it asked for.
            orv::UniqueTaskMem<ITEMIDLIST_ABSOLUTE> list;
            if (SUCCEEDED(SHParseDisplayName(path.c_str(), nullptr, list.put(), 0, nullptr)) && list)
                lists_.push_back(list.release());
        }
    }
    ~IdLists()
    {
        for (PCIDLIST_ABSOLUTE list : lists_)
            CoTaskMemFree(const_cast<ITEMIDLIST_ABSOLUTE*>(list));
    }
    // The destructor frees the lists, so a copy would free each of them twice.
    IdLists(const IdLists&) = delete;
    IdLists& operator=(const IdLists&) = delete;

    UINT count() const { return UINT(lists_.size()); }
    PCIDLIST_ABSOLUTE* get() { return lists_.data(); }

  private:
    std::vector<PCIDLIST_ABSOLUTE> lists_;
};

// The array the shell alone makes from the paths: what GetResults cannot do without.
double ShellOnly(const std::vector<std::wstring>& paths)
{
    LONGLONG start = Now();
    IdLists lists(paths, true);
    orv::ComPtr<IShellItemArray> array;
    SHCreateShellItemArrayFromIDLists(lists.count(), lists.get(), array.GetAddressOf());
    // Taken before the count is checked and before the lists are freed, so neither is timed.
    double ms = Milliseconds(Now() - start);
    DWORD count = 0;
    if (array)
        array->GetCount(&count);
    return count == paths.size() ? ms : kMissing;
}

// Compares by code unit without regard to case or locale: "C:\Data" and "c:\data" are the same.
// The first text must be null-terminated.
bool SameText(const wchar_t* a, const std::wstring& b)
{
    return CompareStringOrdinal(a, -1, b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// How the platform alone makes the array of row 3, each item proven to name its path as ours proves
// it: a folder by its parsed path, a leaf by its parsing name in the folder.
enum class Way
{
    // Per folder: the folder parsed and bound once, each leaf parsed in it.
    ParseLeaves,
    // The same without comparing any name: what the proof itself costs.
    ParseLeavesUnproven,
    // Per folder: one listing, its names matched against the folder's leaves.
    ListFolder,
};

// A run of paths in one folder, and that folder parsed, proven and bound.
struct FolderRun
{
    // Without the backslash at its end; the leaf of a path therefore begins at path.size() + 1.
    std::wstring path;
    // Indexes into the caller's paths, with `end` one past the last, so end - begin is the number
    // of leaves.
    size_t begin = 0;
    size_t end = 0;
    // The folder's absolute ID list, put in front of each child's list by ILCombine to make the
    // full list of a path.
    orv::UniqueTaskMem<ITEMIDLIST> list;
    orv::ComPtr<IShellFolder> folder;
};

// Parses and binds the folder once for its whole run. With `prove`, the parsed list is turned back
// into a path and must name the folder asked for; a mismatch fails the run, and with it the trial.
bool OpenFolder(FolderRun& run, bool prove)
{
    if (FAILED(SHParseDisplayName(run.path.c_str(), nullptr, run.list.put(), 0, nullptr)) || !run.list)
        return false;
    wchar_t named[MAX_PATH * 2] = {};
    if (prove && (!SHGetPathFromIDListEx(run.list.get(), named, DWORD(std::size(named)), GPFIDL_DEFAULT) ||
                  !SameText(named, run.path)))
        return false;
    return SUCCEEDED(SHBindToObject(nullptr, run.list.get(), nullptr, IID_PPV_ARGS(&run.folder)));
}

// The parsing name of a child in its folder, upper-cased when `upper`.
std::wstring NameInFolder(IShellFolder* folder, PCUITEMID_CHILD child, bool upper)
{
    STRRET name = {};
    orv::UniqueTaskMem<wchar_t> text;
    // An empty string stands for a name that could not be had. StrRetToStrW copes with each form a
    // STRRET may take and gives back one allocated string, freed by `text`.
    if (FAILED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER | SHGDN_FORPARSING, &name)) ||
        FAILED(StrRetToStrW(&name, child, text.put())) || !text)
        return {};
    std::wstring result(text.get());
    if (upper && !result.empty())
        CharUpperBuffW(result.data(), DWORD(result.size()));
    return result;
}

bool ParseLeaves(FolderRun& run, const std::vector<std::wstring>& paths, bool prove,
                 std::vector<orv::UniqueTaskMem<ITEMIDLIST>>& lists)
{
    for (size_t i = run.begin; i < run.end; ++i)
    {
        // For the folder "C:\a" and the path "C:\a\b.txt" this starts at 5 and yields "b.txt".
        // PlatformOnly has already checked that the backslash is there and that no other follows.
        std::wstring leaf = paths[i].substr(run.path.size() + 1);
        orv::UniqueTaskMem<ITEMIDLIST_RELATIVE> child;
        // The result must be exactly one item: not empty, and with the terminator right after it.
        // Only then is the cast to a child ID below valid.
        if (FAILED(
                run.folder->ParseDisplayName(nullptr, nullptr, leaf.data(), nullptr, child.put(), nullptr)) ||
            !child || ILIsEmpty(child.get()) || !ILIsEmpty(ILNext(child.get())))
            return false;
        PCUITEMID_CHILD item = reinterpret_cast<PCUITEMID_CHILD>(child.get());
        if (prove && !SameText(NameInFolder(run.folder.Get(), item, false).c_str(), leaf))
            return false;
        // Stored at the path's own index, so the array keeps the order of the paths. ILCombine
        // allocates a new list, and the child's own is freed at the end of the step.
        lists[i].reset(ILCombine(run.list.get(), child.get()));
    }
    return true;
}

// Finds the leaves by reading the folder once instead of parsing each. Names are upper-cased on
// both sides, so the lookup ignores case, and the match itself is the proof of the name.
bool ListFolder(FolderRun& run, const std::vector<std::wstring>& paths,
                std::vector<orv::UniqueTaskMem<ITEMIDLIST>>& lists)
{
    std::unordered_map<std::wstring, size_t> wanted;
    for (size_t i = run.begin; i < run.end; ++i)
    {
        std::wstring leaf = paths[i].substr(run.path.size() + 1);
        CharUpperBuffW(leaf.data(), DWORD(leaf.size()));
        // A name that occurs twice keeps its first index only. A run holding "A.txt" and "a.txt"
        // then has one entry, finds at most one of its two leaves, and returns false at the end.
        wanted.emplace(std::move(leaf), i);
    }
    orv::ComPtr<IEnumIDList> children;
    // S_OK is asked for, not just success: a folder may answer S_FALSE, which is a success code,
    // and give no enumerator.
    if (run.folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                                children.GetAddressOf()) != S_OK ||
        !children)
        return false;
    size_t found = 0;
    for (;;)
    {
        orv::UniqueTaskMem<ITEMID_CHILD> child;
        if (children->Next(1, child.put(), nullptr) != S_OK || !child)
            break;
        auto match = wanted.find(NameInFolder(run.folder.Get(), child.get(), true));
        // An already filled slot is passed over, so `found` counts a leaf once even if the listing
        // shows its name again.
        if (match == wanted.end() || lists[match->second])
            continue;
        lists[match->second].reset(ILCombine(run.list.get(), child.get()));
        ++found;
    }
    // True only when every path of the run has its list; one file missing from the folder makes
    // the whole trial missing.
    return found == run.end - run.begin;
}

// The array the platform alone makes from the paths, by one of the ways above.
double PlatformOnly(const std::vector<std::wstring>& paths, Way way)
{
    LONGLONG start = Now();
    std::vector<orv::UniqueTaskMem<ITEMIDLIST>> lists(paths.size());
    bool prove = way != Way::ParseLeavesUnproven;
    // Splits the paths into runs of neighbours in one folder, without sorting. "C:\a\1", "C:\a\2",
    // "C:\b\3" give the runs 0 to 2 and 2 to 3. A folder that comes back later is opened again.
    for (size_t at = 0; at < paths.size();)
    {
        FolderRun run;
        size_t cut = paths[at].rfind(L'\\');
        if (cut == std::wstring::npos)
            return kMissing;
        run.path = paths[at].substr(0, cut);
        run.begin = at;
        // A path joins the run if it has a leaf after the cut, the same folder text before it, and
        // no further backslash. With the folder "C:\a", "C:\a\x\2" ends the run because its leaf
        // lies one level deeper.
        while (at < paths.size() && paths[at].size() > cut + 1 && paths[at][cut] == L'\\' &&
               paths[at].compare(0, cut, run.path) == 0 &&
               paths[at].find(L'\\', cut + 1) == std::wstring::npos)
            ++at;
        run.end = at;
        // A path that ends in a backslash has no leaf, so the loop above does not advance. Without
        // the test for an empty run, the outer loop would stay at that path for ever.
        if (run.end == run.begin || !OpenFolder(run, prove) ||
            !(way == Way::ListFolder ? ListFolder(run, paths, lists) : ParseLeaves(run, paths, prove, lists)))
            return kMissing;
    }
    // Borrowed pointers only: `lists` still owns the ID lists and must outlive the call that reads
    // them.
    std::vector<PCIDLIST_ABSOLUTE> pointers;
    pointers.reserve(lists.size());
    for (const orv::UniqueTaskMem<ITEMIDLIST>& list : lists)
        pointers.push_back(list.get());
    orv::ComPtr<IShellItemArray> array;
    SHCreateShellItemArrayFromIDLists(UINT(pointers.size()), pointers.data(), array.GetAddressOf());
    double ms = Milliseconds(Now() - start);
    DWORD count = 0;
    if (array)
        array->GetCount(&count);
    return count == paths.size() ? ms : kMissing;
}

// Two leading fields and then one per path, so 10 paths make a message of 12 fields.
std::string AnswerMessage(const std::vector<std::wstring>& paths)
{
    orv::PickerMessage ok{"ok", "1"};
    for (const std::wstring& path : paths)
        ok.push_back(Utf8(path));
    return orv::EncodeMessage(ok);
}

// From the peer's "ok" until Show has returned and GetResults has made the array.
double OursAnswer(Shared& shared, const std::string& message, size_t expected, const char* row)
{
    // The peer gets its answer ready before Show starts. The span begins at the tick recorded for
    // sending "ok", so launching the peer and sending the request do not count.
    shared.Prepare(PeerMode::Answer, message);
    orv::ComPtr<orv::FileDialog> dialog = NewDialog(false);
    dialog->SetOptions(dialog->Parts().settings.options() | FOS_ALLOWMULTISELECT);
    NoSystemDialog guard;
    HRESULT hr = dialog->Show(nullptr);
    orv::ComPtr<IShellItemArray> array;
    HRESULT got = dialog->GetResults(array.GetAddressOf());
    // Taken before the count is read and before the array, peer and dialog are wound up, so that
    // none of it is timed.
    LONGLONG end = Now();
    double ms = Milliseconds(end - shared->answerSentTicks);
    DWORD count = 0;
    if (array)
        array->GetCount(&count);
    array.Reset();
    shared.AwaitPeer();
    dialog.Reset();
    if (FellBack(guard, row))
        return kAbandoned;
    // The count is part of the test: a quick Show that lost some paths must not pass as a good
    // time.
    return hr == S_OK && SUCCEEDED(got) && count == expected ? ms : kMissing;
}

// Measures four sides at each size. Ours is held against the faster of the two proven platform
// ways; the slower one and the cost of the proof are printed as extra rows without a target.
void Bench::Results()
{
    // Per path at each larger size against per path at the smallest: growth beyond linear is the
    // fault; less per path at larger sizes is the fixed cost of a run spread over more paths.
    double perPathSmallest = 0;
    for (size_t count : settings_.resultPaths)
    {
        std::vector<std::wstring> paths = files_.First(count);
        std::string message = AnswerMessage(paths);
        // Wine's shell takes milliseconds a path, so the largest case gets fewer trials.
        int trials = count >= kMostPaths ? settings_.largeTrials : settings_.trials;
        bool abandoned = false;
        // The order matters, as the code below goes by index: 0 is ours, 1 parses the leaves, 2
        // lists the folder, and 3 parses them without proof.
        std::vector<std::vector<double>> sides =
            InterleaveSides(trials,
                            {[&] { return OursAnswer(shared_, message, count, "3"); },
                             [&] { return PlatformOnly(paths, Way::ParseLeaves); },
                             [&] { return PlatformOnly(paths, Way::ListFolder); },
                             [&] { return PlatformOnly(paths, Way::ParseLeavesUnproven); }},
                            settings_.warmUp, abandoned);
        // The platform's best is the faster way in this run.
        bool listing = !sides[2].empty() && (sides[1].empty() || Median(sides[2]) < Median(sides[1]));
        // Put together by hand from two of the four sides, because Measured judges one pair.
        Pair pair;
        pair.trials = trials;
        pair.abandoned = abandoned;
        pair.ours = sides[0];
        pair.baseline = sides[listing ? 2 : 1];
        std::string what = "\"ok\" to GetResults, " + Number(count) + " paths, vs the platform's best";
        // The pipe and the run's own steps weigh most at the smallest size.
        const double bound = count >= 1000 ? 1.2 : 1.5;
        // The printed form of `bound`; change the two together, or the row would show one limit
        // and be judged by another.
        const char* target = count >= 1000 ? "<= 1.2" : "<= 1.5";
        // A failed size does not stop the larger ones. If the smallest fails, perPathSmallest
        // stays 0 and the growth rows are left out.
        if (!Measured("3", what, pair, target))
            continue;
        double o = Median(pair.ours);
        double b = Median(pair.baseline);
        PrintRow("3", what + (listing ? " (one listing a folder)" : " (leaves parsed in their folder)"),
                 Format("%.2f ms", o), Format("%.2f ms", b), o / b, target, o / b <= bound);
        const std::vector<double>& other = sides[listing ? 1 : 2];
        if (!other.empty())
            PrintRow("3", listing ? "  vs leaves parsed in their folder" : "  vs one listing a folder",
                     Format("%.2f ms", o), Format("%.2f ms", Median(other)), o / Median(other), "-", true);
        // The two sides differ only in comparing names, so their difference is the proof's cost.
        // With medians of 12 ms and 10 ms, the proof is 2 ms and its share about 0.17.
        if (!sides[1].empty() && !sides[3].empty())
        {
            double proven = Median(sides[1]);
            double proof = proven - Median(sides[3]);
            PrintRow("3", "  the proof alone (names compared) vs leaves parsed in their folder",
                     Format("%.2f ms", proof), Format("%.2f ms", proven), proof / proven, "-", true);
        }
        // Milliseconds to microseconds, then per path: 20 ms for 1,000 paths is 20 us each.
        // Against 12 us a path at the smallest size, the ratio is 1.67 and meets the limit of 2.
        double perPath = o * 1000.0 / double(count);
        size_t smallest = settings_.resultPaths.front();
        if (count == smallest)
            perPathSmallest = perPath;
        else if (perPathSmallest > 0)
            PrintRow("3", "per path, " + Number(count) + " vs " + Number(smallest) + " paths",
                     Format("%.1f us", perPath), Format("%.1f us", perPathSmallest),
                     perPath / perPathSmallest, "<= 2 (linear)", perPath / perPathSmallest <= 2.0);
    }
}

// Deals out four kinds of control in turn, with IDs from 1. Ten controls give edit boxes at 1, 5,
// 9, texts at 2, 6, 10, combo boxes at 3, 7 and check buttons at 4, 8, of which 8 is checked.
orv::ComPtr<orv::FileDialog> DialogWithControls(size_t count)
{
    orv::ComPtr<orv::FileDialog> dialog = NewDialog(false);
    for (DWORD id = 1; id <= DWORD(count); ++id)
    {
        std::wstring label = L"Option number " + std::to_wstring(id);
        switch (id % 4)
        {
        case 0:
            dialog->AddCheckButton(id, label.c_str(), id % 8 == 0);
            break;
        case 1:
            dialog->AddEditBox(id, (L"Text of " + label).c_str());
            break;
        case 2:
            dialog->AddText(id, label.c_str());
            break;
        default:
            dialog->AddComboBox(id);
            dialog->AddControlItem(id, 1, L"First choice");
            dialog->AddControlItem(id, 2, L"Second choice");
            break;
        }
    }
    return dialog;
}

// Sends whole batches of controls over one open channel to a peer that only drains them, and times
// syncing, building and writing apart. The total for the largest set is judged against row 1's
// time, the others serve as a breakdown and as a test of growth.
void Bench::Controls()
{
    const std::vector<size_t>& counts = settings_.controls;
    const size_t largest = counts.size() - 1;
    std::string most = Number(counts[largest]);
    std::string what = "SyncControls, " + most + " controls, vs Show to \"go\"";
    if (showToGoMs_ <= 0)
    {
        ReportFailure("row 4: no Show-to-\"go\" time of row 1 to measure against");
        PrintFailedRow("4", what, "< 0.05");
        return;
    }
    // Filled before any clock starts, since adding the controls is not what the row measures.
    std::vector<orv::ComPtr<orv::FileDialog>> dialogs;
    for (size_t count : counts)
        dialogs.push_back(DialogWithControls(count));

    shared_.Prepare(PeerMode::Drain);
    orv::PipeChannel channel;
    orv::UniqueHandle process;
    if (FAILED(orv::LaunchFileManager(channel, process)))
    {
        ReportFailure("row 4: the peer did not connect");
        PrintFailedRow("4", what, "< 0.05");
        dialogs.clear();
        return;
    }
    channel.WatchProcess(process.get());
    // A second draining peer, for the same bytes written by the bare host with one WriteFile.
    BareHost bareHost;
    // A failure here is not reported at once: bareWriteTimes then stays empty, and the check after
    // the loop fails the row.
    bool bareStarted = bareHost.Start(PeerPath(), shared_.name());
    std::vector<double> bareWriteTimes;
    // Every dialog sends as a running picker's would, over the one channel.
    orv::LiveRun run(channel);
    // `run` is a local that the dialogs now refer to, so each is detached again before this method
    // returns and `run` is destroyed.
    for (const orv::ComPtr<orv::FileDialog>& dialog : dialogs)
        dialog->Parts().runSlot.Attach(run);
    std::vector<std::vector<double>> times(dialogs.size());
    std::vector<std::vector<double>> buildTimes(dialogs.size());
    std::vector<std::vector<double>> writeTimes(dialogs.size());
    // Built as SyncControls builds: into room kept from the batch before.
    std::vector<std::string> rooms(dialogs.size());
    // Trial -1 is a warm-up whose times are dropped. It runs whatever settings_.warmUp says.
    for (int trial = -1; trial < settings_.trials; ++trial)
    {
        for (size_t turn = 0; turn < dialogs.size(); ++turn)
        {
            // Moves the starting point by one each trial, so no size always comes first. Three
            // dialogs go 0, 1, 2 in the warm-up, then 1, 2, 0, then 2, 0, 1.
            size_t which = (size_t(trial + 1) + turn) % dialogs.size();
            orv::ControlSet& controls = dialogs[which]->Parts().controls;
            // Every write meets a drained pipe, not the peers' backlog of the one before.
            Sleep(kSettleMs);
            LONGLONG start = Now();
            controls.SyncControls();
            LONGLONG synced = Now();
            std::string_view batch = controls.BuildControlBatch(rooms[which]);
            LONGLONG built = Now();
            Sleep(kSettleMs);
            // The same bytes once more, written alone: the pipe's share.
            LONGLONG writing = Now();
            (void)channel.Write(batch);
            LONGLONG written = Now();
            Sleep(kSettleMs);
            LONGLONG bareStart = Now();
            bool bareWritten = bareStarted && bareHost.Write(batch);
            LONGLONG bareDone = Now();
            // Once the channel has broken, its times no longer mean a full write, so nothing more
            // is recorded, for the bare host either.
            if (trial >= 0 && !channel.broken())
            {
                times[which].push_back(Milliseconds(synced - start));
                buildTimes[which].push_back(Milliseconds(built - synced));
                writeTimes[which].push_back(Milliseconds(written - writing));
                if (which == largest && bareWritten)
                    bareWriteTimes.push_back(Milliseconds(bareDone - bareStart));
            }
        }
    }
    (void)channel.Write("close\n");
    // The peer has been sent "close" and the channel is shut before the wait, which is limited to
    // 30 seconds.
    channel.CloseChannel();
    WaitForSingleObject(process.get(), 30000);
    if (bareStarted)
        bareHost.Write("close\n");
    bareHost.Finish();
    // Read while the dialogs still exist, as the loop below lets them go.
    size_t batchBytes = dialogs[largest]->Parts().controls.ControlBatch().size();
    for (orv::ComPtr<orv::FileDialog>& dialog : dialogs)
    {
        dialog->Parts().runSlot.Detach();
        dialog.Reset();
    }
    if (times[largest].empty() || bareWriteTimes.empty())
    {
        ReportFailure("row 4: the channel broke, or the bare host's peer did not take the batch");
        PrintFailedRow("4", what, "< 0.05");
        return;
    }

    // The limit is a share of the whole time to "go": if that took 100 ms, the sync must stay
    // under 5 ms.
    double tMost = Median(times[largest]);
    PrintRow("4", what, Format("%.2f ms", tMost), Format("%.2f ms", showToGoMs_), tMost / showToGoMs_,
             "< 0.05", tMost / showToGoMs_ < 0.05);
    double build = Median(buildTimes[largest]);
    double write = Median(writeTimes[largest]);
    PrintRow("4", "  of which building the batch", Format("%.2f ms", build), Format("%.2f ms", showToGoMs_),
             build / showToGoMs_, "-", true);
    PrintRow("4", "  of which writing it (" + Number(batchBytes) + " bytes, alone)", Format("%.2f ms", write),
             Format("%.2f ms", showToGoMs_), write / showToGoMs_, "-", true);
    double bareWrite = Median(bareWriteTimes);
    PrintRow("4", "  writing it vs the bare host's one WriteFile of the same bytes", Format("%.2f ms", write),
             Format("%.2f ms", bareWrite), write / bareWrite, "-", true);
    if (counts.size() < 2)
        return;
    // The largest against the size before it, the smallest's time beside them.
    double perMost = tMost * 1000.0 / double(counts[largest]);
    // The size just before the largest, which exists because the check above asks for two or more.
    // By default this sets 10,000 controls against 1,000.
    double perBefore = Median(times[largest - 1]) * 1000.0 / double(counts[largest - 1]);
    PrintRow("4",
             "per control, " + most + " vs " + Number(counts[largest - 1]) + " controls (" +
                 Number(counts[0]) + " controls: " + Format("%.3f ms", Median(times[0])) + ")",
             Format("%.2f us", perMost), Format("%.2f us", perBefore), perMost / perBefore, "<= 2 (linear)",
             perMost / perBefore <= 2.0);
}

// A fresh child process per trial, since a peak belongs to the whole process.
double MemoryTrial(const std::wstring& kind, const std::wstring& folder, size_t paths)
{
    std::string output;
    // Builds the five-argument form that main hands to MemoryChild. The folder is quoted so that
    // spaces in it do not split the argument.
    DWORD status = RunSelf(L"--memory " + kind + L" \"" + folder + L"\" " + std::to_wstring(paths), output);
    if (status == kChildFellBack)
        return kAbandoned;
    // The child prints its peak as plain bytes. A non-zero status or an empty output makes the
    // trial missing instead of a peak of 0.
    return status == 0 && !output.empty() ? std::atof(output.c_str()) : kMissing;
}

void Bench::Memory()
{
    size_t paths = settings_.memoryPaths;
    // No warm-up is asked for, since a child starts afresh and does its own before it measures.
    // Both kinds use the folder of files_, so the files are made once.
    Pair pair = Interleave(
        settings_.memoryTrials, [&] { return MemoryTrial(L"ours", files_.folder(), paths); },
        [&] { return MemoryTrial(L"shell", files_.folder(), paths); }, false);
    std::string what = "peak memory, " + Number(paths) + "-path result, vs shell calls";
    if (!Measured("6", what, pair, "<= 1.5"))
        return;
    double o = Median(pair.ours);
    double b = Median(pair.baseline);
    // Divided by 1024 * 1024 for display only; the ratio comes from the bytes.
    PrintRow("6", what, Format("%.2f MiB", o / 1048576.0), Format("%.2f MiB", b / 1048576.0), o / b, "<= 1.5",
             o / b <= 1.5);
}

void Bench::SystemDialog()
{
    auto ours = [&] {
        shared_.Prepare(PeerMode::Ready);
        orv::ComPtr<orv::FileDialog> dialog = NewDialog(false);
        orv::ComPtr<HostSink> sink = NewSink(true);
        DWORD cookie = 0;
        dialog->Advise(sink.Get(), &cookie);
        // The sink would close the system's dialog too, but then this would time the wrong dialog.
        NoSystemDialog guard;
        LONGLONG start = Now();
        HRESULT hr = dialog->Show(nullptr);
        // A tick of 0 means that the sink was never told of a folder, so there is no end point to
        // measure to.
        double ms = sink->firstFolderChange ? Milliseconds(sink->firstFolderChange - start) : kMissing;
        shared_.AwaitPeer();
        dialog->Unadvise(cookie);
        sink.Reset();
        dialog.Reset();
        if (FellBack(guard, "7"))
            return kAbandoned;
        // This row expects E_ABORT from Show, not the kCancelled of the rows where the peer
        // cancels.
        return hr == E_ABORT ? ms : kMissing;
    };
    Pair pair = Interleave(
        settings_.trials, ours, [] { return SystemDialogToFolderChange(); }, settings_.warmUp);
    const char* what = "Show to first OnFolderChange vs Wine's own dialog (reference)";
    if (!Measured("7", what, pair, "-"))
        return;
    double o = Median(pair.ours);
    double b = Median(pair.baseline);
    PrintRow("7", what, Format("%.2f ms", o), Format("%.2f ms", b), o / b, "-", true);
}

// What a successful pick of `paths` leaves behind, with the recent documents on: the bounded
// RememberPickedFolder against one SHAddToRecentDocs per path, as it was before the bound.
void Bench::RecentDocuments()
{
    // The median for 10 files, kept for the larger sizes that follow it in the list. It stays 0
    // when 10 was not run or failed, and no growth row is printed then.
    double ours10 = 0;
    for (size_t count : settings_.recentFiles)
    {
        std::vector<std::wstring> paths = files_.First(count);
        auto ours = [&] {
            orv::ComPtr<orv::FileDialog> dialog;
            // Attach takes over the reference that the new object starts with, without adding one,
            // so the Reset below lets it go.
            dialog.Attach(new orv::FileDialog(false));
            orv::DialogParts parts = dialog->Parts();
            // Puts the paths in as if they had been picked, so no peer or Show is needed and the
            // clock covers the one call under test.
            parts.results.TakeResults(orv::PathList(paths), {});
            LONGLONG start = Now();
            orv::RememberPickedFolder(parts.settings, parts.results.resultPaths());
            double ms = Milliseconds(Now() - start);
            dialog.Reset();
            return ms;
        };
        auto everyPath = [&] {
            LONGLONG start = Now();
            for (const std::wstring& path : paths)
                SHAddToRecentDocs(SHARD_PATHW, path.c_str());
            return Milliseconds(Now() - start);
        };
        // Wine takes tens of milliseconds a call, so the largest case gets fewer trials.
        int trials = count >= kMostRecentFiles ? settings_.largeTrials : settings_.trials;
        Pair pair = Interleave(trials, ours, everyPath, settings_.warmUp && count < kMostRecentFiles);
        std::string files = Number(count) + (count == 1 ? " file" : " files");
        std::string what = "recent documents, " + files + ", vs every path";
        if (!Measured("8", what, pair, "-"))
            continue;
        double o = Median(pair.ours);
        double b = Median(pair.baseline);
        PrintRow("8", what, Format("%.2f ms", o), Format("%.2f ms", b), o / b, "-", true);
        if (count == 10)
            ours10 = o;
        else if (count > 10 && ours10 > 0)
            PrintRow("8", "recent documents, " + Number(count) + " vs 10 files (bounded)",
                     Format("%.2f ms", o), Format("%.2f ms", ours10), o / ours10, "<= 2", o / ours10 <= 2);
    }
    // With a null pointer the shell clears its list of recent documents, which the trials above
    // have filled.
    SHAddToRecentDocs(SHARD_PATHW, nullptr);
    RemoveRecentLinks();
}

SIZE_T PagefileUsage()
{
    // The size field tells the system which form of the structure it is to fill, so it must be set
    // before the call.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    // Wine fills the peak with the current value, so the sampler below keeps the real high-water mark.
    return counters.PeakPagefileUsage;
}

// Finds a high-water mark by reading the usage on a second thread about once a millisecond.
// Construct it just before the work and call Stop while the results are still held; what is
// allocated before it belongs to the starting level and is not counted.
class PeakSampler
{
  public:
    PeakSampler() : before_(PagefileUsage()), peak_(before_)
    {
        thread_.reset(CreateThread(nullptr, 0, Run, this, 0, nullptr));
    }
    ~PeakSampler() { Stop(); }

    // The highest usage seen above the usage at the start.
    double Stop()
    {
        // Can be called again: the handle is empty after the first call, so the destructor only
        // gets the same difference once more.
        if (thread_)
        {
            InterlockedExchange(&stop_, 1);
            // The thread works through a pointer to this object, so it must have ended before the
            // object goes away.
            WaitForSingleObject(thread_.get(), INFINITE);
            thread_.reset();
            // One last reading for whatever was allocated since the thread's own last one. The
            // thread has ended, so peak_ still has a single writer at a time.
            Sample();
        }
        return double(peak_ - before_);
    }

  private:
    static DWORD WINAPI Run(void* self)
    {
        auto* sampler = static_cast<PeakSampler*>(self);
        // Exchanging 0 for 0 changes nothing and serves as an atomic read of the flag.
        while (!InterlockedCompareExchange(&sampler->stop_, 0, 0))
        {
            sampler->Sample();
            Sleep(1);
        }
        return 0;
    }
    void Sample()
    {
        SIZE_T now = PagefileUsage();
        if (now > peak_)
            peak_ = now;
    }

    // Must stay declared before peak_, which is initialised from it; members are set in the order
    // of their declaration.
    SIZE_T before_;
    volatile SIZE_T peak_;
    volatile LONG stop_ = 0;
    orv::UniqueHandle thread_;
};

// The body of one memory trial, run in a process of its own: warm up with a few paths, take the
// starting level, do one kind of work, and print the peak above that level.
int MemoryChild(const std::string& kind, const std::wstring& folder, size_t count)
{
    Shared shared;
    // Replaces the value inherited from the parent, so the peer started here works with this
    // process's shared block.
    SetEnvironmentVariableW(L"ORVPICK_EXTRA", shared.name().c_str());
    ResultFiles files(count, folder);
    std::vector<std::wstring> paths = files.First(count);
    std::vector<std::wstring> few = files.First(10);
    // Both kinds warm up both ways, so the same modules and caches are in place before the measurement.
    if (OursAnswer(shared, AnswerMessage(few), few.size(), "6") == kAbandoned)
        return kChildFellBack;
    ShellOnly(few);
    bool ours = kind == "ours";
    // Done before the sampler starts, so the encoded message for all the paths belongs to the
    // starting level and not to the peak.
    if (ours)
        shared.Prepare(PeerMode::Answer, AnswerMessage(paths));
    Sleep(50);
    double peak = 0;
    {
        PeakSampler sampler;
        if (ours)
        {
            orv::ComPtr<orv::FileDialog> dialog = NewDialog(false);
            dialog->SetOptions(dialog->Parts().settings.options() | FOS_ALLOWMULTISELECT);
            NoSystemDialog guard;
            HRESULT hr = dialog->Show(nullptr);
            orv::ComPtr<IShellItemArray> array;
            dialog->GetResults(array.GetAddressOf());
            // Stopped while the dialog and the array are both alive, so the figure includes what a
            // caller would hold at that moment.
            peak = sampler.Stop();
            array.Reset();
            dialog.Reset();
            if (FellBack(guard, "6"))
                return kChildFellBack;
            if (hr != S_OK)
                return 1;
        }
        else
        {
            IdLists lists(paths, false);
            orv::ComPtr<IShellItemArray> array;
            SHCreateShellItemArrayFromIDLists(lists.count(), lists.get(), array.GetAddressOf());
            // The same point for the shell's side: the ID lists and the array made from them are
            // still held.
            peak = sampler.Stop();
        }
    }
    shared.AwaitPeer();
    std::printf("%.0f\n", peak);
    return 0;
}

} // namespace
} // namespace orvbench

// Has three forms: a `--first` child, a `--memory` child, and the bench itself with its options.
// The child forms are told by their exact argument count, so anything else is read as options.
int main(int argc, char** argv)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    int status = 0;
    {
        orvbench::PrivateHkcu hkcu;
        if (argc == 3 && std::strcmp(argv[1], "--first") == 0)
            status = orvbench::FirstShowChild(argv[2]);
        else if (argc == 5 && std::strcmp(argv[1], "--memory") == 0)
        {
            // With -1 the count includes the terminator, which the resize below drops: "C:\x"
            // measures 5 units and ends as a string of 4. A failed conversion gives 0 and an empty
            // folder.
            int units = MultiByteToWideChar(CP_ACP, 0, argv[3], -1, nullptr, 0);
            std::wstring folder(size_t(units), L'\0');
            MultiByteToWideChar(CP_ACP, 0, argv[3], -1, folder.data(), units);
            folder.resize(size_t(units > 0 ? units - 1 : 0));
            status = orvbench::MemoryChild(argv[2], folder, size_t(std::atoi(argv[4])));
        }
        else
        {
            orvbench::Settings settings;
            bool smoke = false;
            for (int i = 1; i < argc; ++i)
            {
                // An option given last without its value fails this test and ends in the usage
                // text. A value that is no number reads as 0 and is raised to 1 trial.
                if (std::strcmp(argv[i], "--trials") == 0 && i + 1 < argc)
                    settings.trials = std::max(1, std::atoi(argv[++i]));
                else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
                    settings.rows = argv[++i];
                else if (std::strcmp(argv[i], "--smoke") == 0)
                    smoke = true;
                else
                {
                    std::fprintf(stderr, "usage: orv_bench.exe [--trials N] [--rows 123467890] [--smoke]\n");
                    CoUninitialize();
                    return 2;
                }
            }
            // At most 3, and fewer when fewer were asked for: `--trials 2` gives 2 and `--trials
            // 20` gives 3.
            settings.largeTrials = std::max(1, std::min(settings.trials, 3));
            settings.memoryTrials = settings.largeTrials;
            // Applied after the other options, so it overrides `--trials` in whatever order they
            // were given; `--rows` still holds.
            if (smoke)
                settings.Smoke();
            // Lives in this inner block, so its shared block and files are gone before the
            // CoUninitialize at the end.
            orvbench::Bench bench(settings);
            // Rows are single characters, so "10" on the command line means row 1 and row 10, the
            // latter written as 0.
            auto wanted = [&](char row) { return settings.rows.find(row) != std::string::npos; };
            // Row 4 is measured against row 1's Show-to-"go" time.
            if (wanted('1') || wanted('4'))
                bench.ShowToGo();
            if (wanted('2'))
                bench.RoundTrip();
            if (wanted('3'))
                bench.Results();
            if (wanted('4'))
                bench.Controls();
            if (wanted('6'))
                bench.Memory();
            if (wanted('7'))
                bench.SystemDialog();
            if (wanted('8'))
                bench.RecentDocuments();
            // Row 7 has two parts, the one of SystemDialog above and another among the resident
            // rows, so asking for it runs both.
            if (wanted('7') || wanted('9') || wanted('0'))
                bench.Residents(wanted('7'), wanted('9'), wanted('0'));
            status = orvbench::ExitStatus();
        }
    }
    CoUninitialize();
    return status;
}
