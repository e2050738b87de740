// Seeded random runs: a file manager that sends anything in any shape, and a host whose sinks call
// back into the dialog at random. Each seed gives the same script and the same host behaviour, so a
// failing seed can be run again on its own.
#include "probe_helpers.h"
#include "support/show_fixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using orvtest::HandleSlots;
using orvtest::Hex;
using orvtest::kCancelled;

namespace
{

// 4 and 6 end before "ready".
const unsigned kSeeds[] = {1,  2,   3,   4,   5,   6,   8,    13,   21,   34,   55,
                           89, 144, 233, 377, 610, 987, 1597, 2584, 4181, 6765, 10946};

const char* const kVerbs[] = {"folder", "sel",        "filename",  "type", "check",  "pick",   "button",
                              "edit",   "activating", "overwrite", "ok",   "cancel", "Cancel", "OK",
                              "ready",  "frobnicate", "",          "sel ", "reply",  "\\x",    "close"};

// Ids of the controls the dialog is given, plus some it is not.
const char* const kIds[] = {"100",  "101",  "102",        "103",        "104",
                            "0",    "99",   "4294967295", "4294967296", "-1",
                            "+101", "0x64", " 101",       "101 ",       "18446744073709551616",
                            ""};

std::string Bytes(std::mt19937& rng, size_t count, const std::string& alphabet)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += alphabet[rng() % alphabet.size()];
    return text;
}

// One field of any shape the codec may meet.
std::string Field(std::mt19937& rng)
{
    switch (rng() % 14)
    {
    case 0:
        return "";
    case 1:
        return kIds[rng() % std::size(kIds)];
    case 2:
        return "C:\\\\chaos\\\\" + Bytes(rng, 1 + rng() % 12, "abcXYZ019 .-_");
    case 3:
        return "\xff\xfe\xc3(\xe2\x82\xed\xa0\x80"; // not UTF-8: lone, truncated and surrogate sequences
    case 4:
        return std::string("a\0b", 3);
    case 5:
        return "trailing\\"; // an escape cut off
    case 6:
        return "\\q\\\\\\"; // unknown escape, then a cut one
    case 7:
        return "line\rfeed\r";
    case 8:
        return "99999999999999999999999999";
    case 9:
        return "-2147483649";
    case 10:
        return "Z:\\\\nowhere\\\\" + Bytes(rng, 1 + rng() % 8, "\t\\\x01\x7f");
    case 11:
        return "\xe6\x96\x87\xe4\xbb\xb6.txt";
    case 12:
        return "1";
    default:
        return Bytes(rng, rng() % 40, "abc\\t\t\r 01");
    }
}

// Builds the script of one seed; `messages` counts what it sends after "ready".
class ScriptBuilder
{
  public:
    explicit ScriptBuilder(unsigned seed) : rng(seed) {}

    std::vector<std::string> lines;
    int messages = 0;
    bool faultBeforeReady = false;
    std::string ending;
    std::mt19937 rng;

    void Build()
    {
        lines.push_back("expect go");
        if (rng() % 10 == 0)
        {
            faultBeforeReady = true;
            ending = rng() % 2 ? "exit 0" : "close";
            lines.push_back(ending);
            return;
        }
        lines.push_back("send ready\t$WINDOW");
        int count = 10 + int(rng() % 41);
        for (int i = 0; i < count; ++i)
            Message();
        messages = count;
        // A message cut off before the ending is finished here, so the ending arrives whole.
        lines.push_back("raw 0a");
        switch (rng() % 5)
        {
        case 0:
            ending = "cancel";
            lines.push_back("send cancel");
            break;
        case 1:
            // A cancel behind it, for an ok the host refuses. The file exists, as the dialog's options ask,
            // so that the host hears of it.
            ending = "ok";
            lines.push_back("send ok\t1\tC:\\\\windows\\\\win.ini");
            lines.push_back("send cancel");
            break;
        case 2:
            ending = "exit";
            lines.push_back("exit 0");
            break;
        case 3:
            ending = "crash";
            lines.push_back("crash");
            break;
        default:
            ending = "close";
            lines.push_back("close");
            break;
        }
    }

  private:
    void Message()
    {
        std::string bytes = kVerbs[rng() % std::size(kVerbs)];
        int fields = int(rng() % 5);
        for (int i = 0; i < fields; ++i)
            bytes += "\t" + Field(rng);
        unsigned shape = rng() % 20;
        if (shape == 0)
        {
            // Oversized: a long run of one byte inside the last field.
            static const char* const kFill[] = {"61", "80", "5c", "09", "00", "0d"};
            lines.push_back("raw " + Hex(bytes + "\t"));
            lines.push_back("bulk " + std::to_string(1000 + rng() % 100000) + " " +
                            kFill[rng() % std::size(kFill)]);
            lines.push_back("raw 0a");
            return;
        }
        if (shape == 1)
        {
            // CR without LF: joins the next message.
            lines.push_back("raw " + Hex(bytes + "\r"));
            return;
        }
        bytes += "\n";
        if (shape < 8 || !Sendable(bytes))
        {
            Chunks(bytes);
            return;
        }
        bytes.pop_back();
        lines.push_back("send " + bytes);
    }

    // A text a "send" line carries unchanged.
    static bool Sendable(const std::string& bytes)
    {
        if (bytes.size() < 2 || bytes[bytes.size() - 2] == ' ' || bytes[bytes.size() - 2] == '\t')
            return false;
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
        {
            unsigned char c = bytes[i];
            if (c != '\t' && (c < 0x20 || c > 0x7e))
                return false;
        }
        return true;
    }

    void Chunks(const std::string& bytes)
    {
        size_t at = 0;
        while (at < bytes.size())
        {
            size_t size = 1 + rng() % bytes.size();
            lines.push_back("raw " + Hex(bytes.substr(at, size)));
            at += size;
            // Pauses make the library see the chunks in separate reads.
            if (rng() % 4 == 0)
                lines.push_back("sleep " + std::to_string(1 + rng() % 15));
        }
    }
};

class Chaos : public orvtest::OwnedShowFixture
{
  protected:
    orv::FileDialog* ChaosDialog()
    {
        orv::FileDialog* dialog = NewDialog();
        dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
        dialog->AddCheckButton(100, L"check", FALSE);
        dialog->AddComboBox(101);
        dialog->AddControlItem(101, 1, L"one");
        dialog->AddControlItem(101, 2, L"two");
        dialog->AddEditBox(102, L"edit");
        dialog->AddPushButton(103, L"push");
        dialog->AddRadioButtonList(104);
        dialog->AddControlItem(104, 7, L"seven");
        const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"All", L"*.*"}};
        dialog->SetFileTypes(2, types);
        return dialog;
    }

    // Drops the newest dialog, so each seed shows the sink's count come back.
    void ReleaseDialog()
    {
        dialogs.back()->Release();
        dialogs.pop_back();
    }

    // Something the host may do from inside any callback while the picker runs.
    void HostAction(std::mt19937& rng, orv::FileDialog* dialog, IUnknown* argument)
    {
        if (!dialog->Parts().runSlot.pickerActive())
            return;
        switch (rng() % 15)
        {
        case 0:
            dialog->SetTitle(L"chaos");
            break;
        case 1:
            dialog->SetFileName(rng() % 2 ? L"" : L"name.txt");
            break;
        case 2:
            dialog->SetControlState(100 + rng() % 6, CDCONTROLSTATEF(rng() % 4));
            break;
        case 3:
        {
            LPWSTR name = nullptr;
            if (SUCCEEDED(dialog->GetFileName(&name)))
                CoTaskMemFree(name);
            break;
        }
        case 4:
        {
            IShellItem* item = nullptr;
            if (SUCCEEDED(dialog->GetCurrentSelection(&item)) && item)
                item->Release();
            break;
        }
        case 5:
        {
            IShellItemArray* items = nullptr;
            if (SUCCEEDED(dialog->GetResults(&items)) && items)
                items->Release();
            break;
        }
        case 6:
            if (argument)
            {
                argument->AddRef();
                argument->Release();
            }
            break;
        case 7:
        {
            static const HRESULT kCloses[] = {E_ABORT, S_FALSE, S_OK, E_FAIL, kCancelled};
            HRESULT given = kCloses[rng() % std::size(kCloses)];
            closes.insert(given);
            dialog->Close(given);
            break;
        }
        case 8:
            ++nestedShows;
            EXPECT_EQ(dialog->Show(owner), E_UNEXPECTED) << "a nested Show";
            break;
        case 9:
            dialog->SetEditBoxText(102, L"changed");
            dialog->SetCheckButtonState(100, rng() % 2);
            break;
        case 10:
            sink.results["OnFileOk"] = rng() % 3 ? S_OK : S_FALSE;
            sink.overwriteAnswer = FDE_OVERWRITE_RESPONSE(rng() % 3);
            break;
        case 11:
        case 12:
        case 13:
            AdviseOrUnadvise(rng, dialog);
            break;
        default:
            break;
        }
    }

    // Advises an extra sink, or unadvises one (perhaps the very sink being called), or a cookie that
    // was never given out.
    void AdviseOrUnadvise(std::mt19937& rng, orv::FileDialog* dialog)
    {
        if (rng() % 8 == 0)
        {
            EXPECT_EQ(dialog->Unadvise(0xfeed0000u + rng() % 16), E_INVALIDARG) << "a cookie never given";
            return;
        }
        // Half the draws unadvise when something is advised, from a random slot on.
        bool unadvise = rng() % 2 == 0;
        size_t first = rng() % extras.size();
        size_t slot = first;
        for (size_t i = 0; i < extras.size(); ++i)
        {
            slot = (first + i) % extras.size();
            if ((extraCookies[slot] != 0) == unadvise)
                break;
        }
        if (extraCookies[slot] == 0)
        {
            EXPECT_EQ(dialog->Advise(extras[slot].Events(), &extraCookies[slot]), S_OK);
            ++advised;
            return;
        }
        EXPECT_EQ(dialog->Unadvise(std::exchange(extraCookies[slot], 0)), S_OK);
        ++unadvised;
    }

    // The extra sinks act like the host's own, and half the time advise or unadvise (themselves too).
    void ArmExtras(std::mt19937& rng, orv::FileDialog* dialog)
    {
        for (orvtest::RecordingSink& extra : extras)
        {
            extra.Clear();
            for (const char* callback : {"OnFolderChange", "OnSelectionChange", "OnItemSelected"})
                extra.actions[callback] = [&, dialog](IUnknown* argument) {
                    if (rng() % 2)
                        AdviseOrUnadvise(rng, dialog);
                    else
                        HostAction(rng, dialog, argument);
                };
        }
    }

    // Dialogs hold their sinks until released; each extra's count must then be back to the test's own.
    void CheckExtrasReleased()
    {
        for (size_t i = 0; i < extras.size(); ++i)
        {
            extras[i].actions.clear();
            extraCookies[i] = 0;
        }
    }

    struct Run
    {
        unsigned seed;
        int messages;
        std::string ending;
        HRESULT result;
    };

    Run RunSeed(unsigned seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ScriptBuilder builder(seed);
        builder.Build();
        orv::FileDialog* dialog = ChaosDialog();
        // Its own generator, so the host's draws never shift the script's.
        std::mt19937 hostRng(seed ^ 0x9e3779b9u);
        closes.clear();
        sink.Clear();
        sink.results.clear();
        sink.overwriteAnswer = FDEOR_DEFAULT;
        for (const char* callback : {"OnFolderChange", "OnFolderChanging", "OnSelectionChange",
                                     "OnTypeChange", "OnFileOk", "OnOverwrite", "OnItemSelected",
                                     "OnButtonClicked", "OnCheckButtonToggled", "OnControlActivating"})
        {
            sink.actions[callback] = [&, dialog](IUnknown* argument) {
                int actions = int(hostRng() % 3);
                for (int i = 0; i < actions; ++i)
                    HostAction(hostRng, dialog, argument);
            };
        }
        ArmExtras(hostRng, dialog);
        Script(builder.lines);

        HRESULT hr = dialog->Show(owner);
        CheckExtrasReleased();
        sink.actions.clear();
        sink.results.clear();
        if (builder.faultBeforeReady)
        {
            EXPECT_EQ(hr, E_ABORT) << std::hex << hr;
        }
        else
        {
            bool allowed = hr == S_OK || hr == kCancelled || closes.count(hr);
            EXPECT_TRUE(allowed) << std::hex << hr;
        }
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_FALSE(dialog->Parts().runSlot.pickerActive());

        // The next Show unadvises a system dialog left from this one as it drops it.
        Script({"expect go", "send ready\t1", "send cancel"});
        EXPECT_EQ(dialog->Show(owner), kCancelled) << "the next Show";
        EXPECT_EQ(TranscriptWhenDone().back(), "# exit 0");
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_FALSE(dialog->Parts().runSlot.pickerActive());
        standin.reset();
        script.reset();
        ReleaseDialog();
        EXPECT_EQ(sink.refs, 1) << "every reference on the sink released";
        for (const orvtest::RecordingSink& extra : extras)
            EXPECT_EQ(extra.refs, 1) << "every reference on an extra sink released";
        return {seed, builder.messages,
                builder.faultBeforeReady ? "fault before ready: " + builder.ending : builder.ending, hr};
    }

    std::set<HRESULT> closes;
    int nestedShows = 0;
    std::array<orvtest::RecordingSink, 3> extras;
    std::array<DWORD, 3> extraCookies = {};
    int advised = 0;
    int unadvised = 0;
};

std::vector<unsigned> Seeds()
{
    std::vector<unsigned> seeds(std::begin(kSeeds), std::end(kSeeds));
    // A longer run: the fixed seeds, then consecutive ones.
    if (const char* text = getenv("ORVTEST_CHAOS_SEEDS"))
    {
        size_t wanted = strtoul(text, nullptr, 10);
        seeds.resize(std::min(seeds.size(), wanted));
        for (unsigned next = 100000; seeds.size() < wanted; ++next)
            seeds.push_back(next);
    }
    return seeds;
}

TEST_F(Chaos, SeededRunsKeepTheHostAndTheDialogWhole)
{
    // Warm-up: the first system dialog and the first run load what stays loaded.
    orv::FileDialog* warm = ChaosDialog();
    Script({"expect go", "close"});
    EXPECT_EQ(warm->Show(owner), E_ABORT);
    Script({"expect go", "send ready\t1", "send cancel"});
    EXPECT_EQ(warm->Show(owner), kCancelled);
    TranscriptWhenDone();
    standin.reset();
    script.reset();
    ReleaseDialog();
    // A chaos run outside the list reaches what the plain runs leave unloaded (shell items, a crashed
    // child).
    RunSeed(0);
    std::vector<uintptr_t> before = HandleSlots();

    for (unsigned seed : Seeds())
    {
        Run run = RunSeed(seed);
        printf("seed %-6u messages %-3d ending %-26s Show %08lx\n", run.seed, run.messages,
               run.ending.c_str(), static_cast<unsigned long>(run.result));
        fflush(stdout);
        if (HasFatalFailure())
            return;
    }
    printf("nested Shows refused: %d; extra sinks advised %d times, unadvised %d times\n", nestedShows,
           advised, unadvised);
    EXPECT_EQ(HandleSlots(), before) << "no handle left behind";
}

} // namespace
