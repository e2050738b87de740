// The file manager failing at every step of a run: what Show returns, and that the host, the dialog
// and the process are left as they were.
#include "peer/private_pipe.h"
#include "wire/pipe_channel.h"
#include "probe_helpers.h"
#include "support/show_fixture.h"
#include "support/leak_probe.h"

#include <cstdio>
#include <string>
#include <vector>

using orvtest::HandleSlots;
using orvtest::Hex;
using orvtest::kCancelled;

namespace
{

enum class Outcome
{
    SystemDialog, // never ready: the closing sink ends the system dialog with E_ABORT
    Cancelled,    // abandoned after "ready"
    Answered,     // "ok" arrived before the fault
};

enum class Host
{
    Nothing,
    // Changes a control from the "ready" callback, so a batch is written after the fault. Its label is
    // larger than the pipe's buffer, so a peer that stops reading holds the write.
    DirtiesControls,
};

struct Step
{
    const char* name;
    std::vector<std::string> lines; // before the fault
    Outcome outcome;
    Host host = Host::Nothing;
};

struct Fault
{
    const char* name;
    std::vector<std::string> lines;
    const char* lastLine; // the stand-in's last transcript line, empty when it writes none
};

const Step kSteps[] = {
    {"after connecting", {}, Outcome::SystemDialog},
    {"during the request", {"expect mode"}, Outcome::SystemDialog},
    {"before ready", {"expect go"}, Outcome::SystemDialog},
    {"inside a message before ready", {"expect go", "raw " + Hex("sel\tC:\\\\ha")}, Outcome::SystemDialog},
    {"after ready", {"expect go", "send ready\t1"}, Outcome::Cancelled},
    {"inside a message after ready",
     {"expect go", "send ready\t1", "raw " + Hex("sel\tC:\\\\ha")},
     Outcome::Cancelled},
    {"during a control batch", {"expect go", "send ready\t1"}, Outcome::Cancelled, Host::DirtiesControls},
    {"during a reply", {"expect go", "send ready\t1", "send overwrite\tC:\\\\x.txt"}, Outcome::Cancelled},
    // The file exists, as the Open dialog's options ask.
    {"after ok before close",
     {"expect go", "send ready\t1", "send ok\t1\tC:\\\\windows\\\\win.ini"},
     Outcome::Answered},
};

const Fault kFaults[] = {
    {"closes its pipe", {"close"}, ""},
    {"stops reading, then exits", {"sleep 1000", "exit 0"}, "# exit 0"},
    {"exits", {"exit 0"}, "# exit 0"},
    {"crashes", {"crash"}, "# crash"},
};

class FaultMatrix : public orvtest::OwnedShowFixture
{
  protected:
    // One cell: the faulty run, then a good run on the same dialog.
    void RunCell(const Step& step, const Fault& fault, ULONGLONG* elapsedMs = nullptr)
    {
        std::string what = std::string(step.name) + ", " + fault.name;
        SCOPED_TRACE(what);
        orv::FileDialog* dialog = NewDialog();
        dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
        sink.actions.clear();
        bool changed = false;
        if (step.host == Host::DirtiesControls)
        {
            ASSERT_EQ(dialog->AddText(1, L"label"), S_OK);
            // A batch the pipe's buffer cannot hold, so that a peer that stops reading is felt.
            std::wstring label(orv::kPipeOutBytes + 2 * orv::PipeChannel::kWritePieceBytes, L'x');
            sink.actions["OnFolderChange"] = [&, label](IUnknown*) {
                if (dialog->Parts().runSlot.pickerActive() && !changed)
                    changed = dialog->SetControlLabel(1, label.c_str()) == S_OK;
            };
        }
        std::vector<std::string> lines = step.lines;
        lines.insert(lines.end(), fault.lines.begin(), fault.lines.end());
        Script(lines);

        ULONGLONG start = GetTickCount64();
        HRESULT hr = dialog->Show(owner);
        if (elapsedMs)
            *elapsedMs = GetTickCount64() - start;
        std::vector<std::string> early = script->Transcript();
        peerEndedFirst = *fault.lastLine && !early.empty() && early.back() == fault.lastLine;
        sink.actions.clear();
        HRESULT expected = step.outcome == Outcome::SystemDialog ? E_ABORT
                           : step.outcome == Outcome::Cancelled  ? kCancelled
                                                                 : S_OK;
        EXPECT_EQ(hr, expected) << std::hex << hr;
        EXPECT_EQ(dialog->Parts().systemDialog.Attached() != nullptr, step.outcome == Outcome::SystemDialog);
        EXPECT_EQ(dialog->Parts().results.resultPaths().size(), step.outcome == Outcome::Answered ? 1u : 0u);
        if (step.host == Host::DirtiesControls)
        {
            EXPECT_TRUE(changed);
        }
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_FALSE(dialog->Parts().runSlot.pickerActive());
        if (*fault.lastLine)
        {
            std::vector<std::string> transcript = TranscriptWhenDone(fault.lastLine);
            EXPECT_EQ(transcript.empty() ? "" : transcript.back(), fault.lastLine) << "the stand-in ended";
        }

        // A system dialog left from this Show is unadvised of the host's sinks when the next Show
        // drops it: nothing to do by hand.
        Script({"expect go", "send ready\t1", "send cancel"});
        HRESULT next = dialog->Show(owner);
        EXPECT_EQ(next, kCancelled) << "the next Show";
        std::vector<std::string> transcript = TranscriptWhenDone();
        EXPECT_EQ(transcript.empty() ? "" : transcript.back(), "# exit 0");
        if (next != kCancelled)
        {
            for (const std::string& line : log.Lines())
                printf("log: %s\n", line.c_str());
        }
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(dialog->Parts().systemDialog.Attached(), nullptr);
    }

    bool peerEndedFirst = false;
};

TEST_F(FaultMatrix, EveryStepAndEveryFault)
{
    // Warm-up: the first system dialog and the first run load what stays loaded.
    RunCell(kSteps[0], kFaults[0]);
    RunCell(kSteps[4], kFaults[0]);
    standin.reset();
    script.reset();
    std::vector<uintptr_t> before = HandleSlots();

    for (const Step& step : kSteps)
        for (const Fault& fault : kFaults)
        {
            ULONGLONG elapsed = 0;
            RunCell(step, fault, &elapsed);
            printf("%-32s %-28s %5llu ms\n", step.name, fault.name, elapsed);
            standin.reset();
            script.reset();
            EXPECT_EQ(HandleSlots(), before) << step.name << ", " << fault.name << ": no handle left behind";
        }
}

// The peer stays alive but takes nothing: the batch write gives up at its deadline, not later.
TEST_F(FaultMatrix, WriteToAPeerThatStopsReadingGivesUpAtTheDeadline)
{
    const Step step = {
        "during a control batch", {"expect go", "send ready\t1"}, Outcome::Cancelled, Host::DirtiesControls};
    const Fault fault = {"stops reading for longer than the deadline", {"sleep 20000", "exit 0"}, "# exit 0"};
    RunCell(kSteps[4], kFaults[0]);
    standin.reset();
    script.reset();
    std::vector<uintptr_t> before = HandleSlots();
    ULONGLONG elapsed = 0;
    RunCell(step, fault, &elapsed);
    printf("write given up after %llu ms (deadline %lu ms)\n", elapsed,
           static_cast<unsigned long>(orv::PipeChannel::kWriteDeadlineMs));
    EXPECT_FALSE(peerEndedFirst) << "Show returned while the peer still slept";
    standin.reset();
    script.reset();
    EXPECT_EQ(HandleSlots(), before);
}

} // namespace
