// A large "ok" through a real run: refused by its count before any path is read, or checked path by
// path with the host's queue pumped meanwhile. Figures are printed; only the memory bound is asserted.
// ORV_LOAD_SCALE (tools/soak.sh) multiplies the counts of the accepted case.
#include "base/log.h"
#include "load_probes.h"
#include "probe_helpers.h"
#include "support/show_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using orvtest::Hex;
using orvtest::kCancelled;
using orvtest::NoteTick;
using orvtest::PeakSampler;
using orvtest::Scale;
using orvtest::timerGaps;

namespace
{

// "ok" with `count` short, distinct paths under C:\orv-large, which does not exist.
std::string OkLine(size_t count)
{
    std::string line = "ok\t1";
    for (size_t i = 0; i < count; ++i)
        line += "\tC:\\\\orv-large\\\\f" + std::to_string(i);
    return line + "\n";
}

class LargeOk : public orvtest::ShowFixture
{
  protected:
    struct Figures
    {
        HRESULT shown;
        ULONGLONG ms;
        ULONGLONG longestGap;
        double peakBytes;
    };
    // The gap is measured from "ready" on: the launch before it waits for the file manager without
    // pumping, as every run does.
    Figures ShowTimed(orv::FileDialog* dialog)
    {
        timerGaps = {GetTickCount64(), 0, 0};
        sink.actions["OnFolderChange"] = [](IUnknown*) { timerGaps = {GetTickCount64(), 0, 0}; };
        UINT_PTR timer = SetTimer(nullptr, 0, 100, NoteTick);
        PeakSampler sampler;
        ULONGLONG start = GetTickCount64();
        HRESULT hr = dialog->Show(nullptr);
        ULONGLONG ms = GetTickCount64() - start;
        double peak = sampler.Stop();
        KillTimer(nullptr, timer);
        sink.actions.clear();
        return {hr, ms, std::max(timerGaps.longest, GetTickCount64() - timerGaps.last), peak};
    }
};

TEST_F(LargeOk, TooManyPathsAreRefusedBeforeAnyIsRead)
{
    const size_t count = 1000000;
    const std::string line = OkLine(count);
    orv::FileDialog* dialog = NewDialog();
    dialog->SetOptions(orv::kOpenDefaultOptions | FOS_DONTADDTORECENT);
    SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
    orv::ResetLogForTesting();
    Script(
        {"expect go", "send ready\t1", "raw " + Hex(line), "next reply\tok\trefuse\tcount", "send cancel"});
    Figures f = ShowTimed(dialog);
    EXPECT_EQ(f.shown, kCancelled);
    EXPECT_TRUE(dialog->Parts().results.resultPaths().empty());
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
    printf("an \"ok\" of %zu paths (%.1f MB) on a single-select dialog: refused, Show %llu ms, longest "
           "timer gap %llu ms, peak %+.1f MiB (%.1f times the message)\n",
           count, double(line.size()) / 1e6, f.ms, f.longestGap, f.peakBytes / 1048576.0,
           f.peakBytes / double(line.size()));
    EXPECT_LE(f.peakBytes, 8.0 * double(line.size())) << "memory at most 8 times the message";
}

TEST_F(LargeOk, ManyPathsAreCheckedWithTheHostAlive)
{
    const size_t count = size_t(10000) * size_t(Scale());
    const std::string line = OkLine(count);
    orv::FileDialog* dialog = NewDialog();
    // Multiselect alone: the paths need not exist, but each is asked whether it is a folder.
    dialog->SetOptions(FOS_ALLOWMULTISELECT | FOS_DONTADDTORECENT);
    SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
    orv::ResetLogForTesting();
    // Scaled up by the soak run, the check takes minutes.
    Script({"watchdog 600000", "expect go", "send ready\t1", "raw " + Hex(line)});
    Figures f = ShowTimed(dialog);
    EXPECT_EQ(f.shown, S_OK);
    EXPECT_EQ(dialog->Parts().results.resultPaths().size(), count);
    EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
    printf(
        "an \"ok\" of %zu paths on a multiselect dialog: Show %llu ms, %d ticks of a 100 ms timer, longest "
        "gap %llu ms, peak %+.1f MiB (%.0f bytes a path)\n",
        count, f.ms, timerGaps.ticks, f.longestGap, f.peakBytes / 1048576.0, f.peakBytes / double(count));
}

} // namespace
