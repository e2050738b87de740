// How a case is measured: its trials interleaved with the baseline's, the verdict on what they
// gave, the guard's word on a fallback, and the dialogs and the platform's own dialog the rows time.
#pragma once

#include "bench_support.h"

#include "server/file_dialog.h"

#include <functional>
#include <string>
#include <vector>

namespace orvbench
{

inline constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);
// What a trial returns when it did not measure, and when the case cannot go on: Show fell back to
// the system's dialog, so every further trial would wait out the same deadline.
inline constexpr double kMissing = -1;
inline constexpr double kAbandoned = -2;

// Runs ours and the baseline alternately, the one first in even trials and the other in odd ones, after
// one unmeasured run of each. A trial that fails counts as missing; an abandoned one ends the case.
struct Pair
{
    std::vector<double> ours;
    std::vector<double> baseline;
    int trials = 0;
    bool abandoned = false;
};

Pair Interleave(int trials, const std::function<double()>& ours, const std::function<double()>& baseline,
                bool warmUp = true);

// The same for any number of sides, each trial starting one side further on; the figures of each side
// in the order given. `abandoned` when a side gave up.
std::vector<std::vector<double>> InterleaveSides(int trials,
                                                 const std::vector<std::function<double()>>& sides,
                                                 bool warmUp, bool& abandoned);

// Whether both sides have figures. Missing trials are reported on stderr; a case without figures on
// either side fails the run and is printed as FAILED.
bool Measured(const char* row, const std::string& what, const Pair& pair, const char* target);

// Whether the guard kept the system's dialog shut during the Show just returned; says so once.
bool FellBack(const NoSystemDialog& guard, const char* row);

// A dialog of the library's with FOS_DONTADDTORECENT.
orv::ComPtr<orv::FileDialog> NewDialog(bool save);
// A sink of the kind above, the caller's reference its only one.
orv::ComPtr<HostSink> NewSink(bool closeOnFolderChange);

// Wine's own dialog from Show to its first OnFolderChange, where the sink closes it.
// `since`: a time taken before, in a fresh process before the dialog's library is loaded.
double SystemDialogToFolderChange(LONGLONG since = 0);

} // namespace orvbench
