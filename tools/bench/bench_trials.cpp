/*
 * Runs the sides of a comparison in alternation, collects their times and decides whether a row
 * has figures to show. A side is a function that returns milliseconds, or a negative value when it
 * has none; kAbandoned among these stops the whole measurement. Interleave gathers the times into
 * a Pair, which Measured then checks, printing the failed row itself. The remaining functions make
 * the dialogs and sinks for trials and time the system's own dialog as a baseline.
 */
#include "bench_trials.h"

#include <cstdio>

namespace orvbench
{
namespace
{

typedef HRESULT(WINAPI* GetClassObjectFn)(REFCLSID, REFIID, void**);

} // namespace

std::vector<std::vector<double>> InterleaveSides(int trials,
                                                 const std::vector<std::function<double()>>& sides,
                                                 bool warmUp, bool& abandoned)
{
    std::vector<std::vector<double>> values(sides.size());
    abandoned = false;
    if (warmUp)
    {
        for (const std::function<double()>& side : sides)
        {
            // Warm-up times are dropped, and a failed warm-up is ignored unless it abandons the
            // row.
            if (side() == kAbandoned)
            {
                abandoned = true;
                return values;
            }
        }
    }
    for (int trial = 0; trial < trials; ++trial)
    {
        for (size_t turn = 0; turn < sides.size(); ++turn)
        {
            // Each trial starts one side further on, so no side always runs first: with three
            // sides, trial 0 runs 0, 1, 2 and trial 1 runs 1, 2, 0.
            size_t which = (size_t(trial) + turn) % sides.size();
            double value = sides[which]();
            // A negative value other than kAbandoned leaves a gap, so the sides may end up with
            // different numbers of values.
            if (value >= 0)
                values[which].push_back(value);
            else if (value == kAbandoned)
            {
                abandoned = true;
                return values;
            }
        }
    }
    return values;
}

Pair Interleave(int trials, const std::function<double()>& ours, const std::function<double()>& baseline,
                bool warmUp)
{
    Pair pair;
    pair.trials = trials;
    std::vector<std::vector<double>> values =
        InterleaveSides(trials, {ours, baseline}, warmUp, pair.abandoned);
    pair.ours = std::move(values[0]);
    pair.baseline = std::move(values[1]);
    return pair;
}

bool Measured(const char* row, const std::string& what, const Pair& pair, const char* target)
{
    std::string where = std::string("row ") + row + ", " + what + ": ";
    for (bool ours : {true, false})
    {
        int got = int((ours ? pair.ours : pair.baseline).size());
        if (got < pair.trials && !pair.abandoned)
            std::fprintf(stderr, "bench: %s%d of %d trials of %s failed\n", where.c_str(), pair.trials - got,
                         pair.trials, ours ? "ours" : "the baseline");
    }
    // One value on each side is enough: with 18 of 20 the loss is noted on stderr, but the row
    // still counts as measured.
    if (!pair.abandoned && !pair.ours.empty() && !pair.baseline.empty())
        return true;
    ReportFailure(where + (pair.abandoned ? "abandoned" : "no figures"));
    PrintFailedRow(row, what, target);
    return false;
}

bool FellBack(const NoSystemDialog& guard, const char* row)
{
    if (!guard.refused())
        return false;
    std::fprintf(stderr,
                 "bench: row %s: Show fell back to the system's dialog (the peer's conversation failed)\n",
                 row);
    return true;
}

orv::ComPtr<orv::FileDialog> NewDialog(bool save)
{
    orv::ComPtr<orv::FileDialog> dialog;
    dialog.Attach(new orv::FileDialog(save));
    // Adds to the options already set, so the defaults stay, and keeps picked files out of the
    // recent documents.
    dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
    return dialog;
}

orv::ComPtr<HostSink> NewSink(bool closeOnFolderChange)
{
    orv::ComPtr<HostSink> sink;
    sink.Attach(new HostSink(closeOnFolderChange));
    return sink;
}

double SystemDialogToFolderChange(LONGLONG since)
{
    // The class object comes straight from the system's comdlg32, not through COM's registration,
    // so another library registered for the class cannot take the baseline's place. The lookup
    // happens once per process.
    static GetClassObjectFn getClassObject = [] {
        HMODULE comdlg = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return comdlg ? reinterpret_cast<GetClassObjectFn>(
                            reinterpret_cast<void*>(GetProcAddress(comdlg, "DllGetClassObject")))
                      : nullptr;
    }();
    if (!getClassObject)
        return kMissing;
    orv::ComPtr<IClassFactory> factory;
    if (FAILED(getClassObject(CLSID_FileOpenDialog, IID_IClassFactory,
                              reinterpret_cast<void**>(factory.GetAddressOf()))))
        return kMissing;
    orv::ComPtr<IFileDialog> dialog;
    if (FAILED(factory->CreateInstance(nullptr, IID_IFileDialog,
                                       reinterpret_cast<void**>(dialog.GetAddressOf()))))
        return kMissing;
    orv::ComPtr<HostSink> sink = NewSink(true);
    DWORD cookie = 0;
    dialog->Advise(sink.Get(), &cookie);
    // A nonzero `since` lets the caller include work done before this call; with zero, only the
    // time from just before Show counts.
    LONGLONG start = since ? since : Now();
    dialog->Show(nullptr);
    // Show returns once the sink has closed the dialog. If it returned without a folder change,
    // the time is still zero and the trial has no figure.
    double ms = sink->firstFolderChange ? Milliseconds(sink->firstFolderChange - start) : kMissing;
    dialog->Unadvise(cookie);
    sink.Reset();
    return ms;
}

} // namespace orvbench
