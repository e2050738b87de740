// The sink table's cookies and references, Unadvise reaching an attached system dialog, the site, and
// the window reported in each state.
#include "sink_fixture.h"

#include "server/file_dialog.h"
#include "support/counting_unknown.h"
#include "support/log_capture.h"
#include "support/picker_pipe.h"
#include "support/recording_dialog.h"
#include "support/recording_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orvtest::CountingUnknown;
using orvtest::RecordingDialog;
using orvtest::RecordingSink;

namespace
{

// The tests drive the dialog through its COM methods, then compare three records: the sink table
// read through Parts(), the reference counts of the doubles, and the calls and log lines captured.
// Each double counts from 1, the test's own reference, so a count of 1 means the dialog holds
// nothing of it.
class Sinks : public orvtest::SinkFixture
{
  protected:
    // Lists the cookies in table order, so a comparison also shows that removing an entry leaves
    // the others in the order they were advised.
    std::vector<DWORD> Cookies() const
    {
        std::vector<DWORD> cookies;
        for (const orv::SinkEntry& entry : dialog->Parts().sinks.sinks())
            cookies.push_back(entry.cookie);
        return cookies;
    }

    RecordingSink a{"a"}, b{"b"}, c{"c"};
    RecordingDialog system{false};
};

TEST_F(Sinks, CookiesCountUpAndAreNeverHandedOutTwice)
{
    EXPECT_EQ(Advise(a), 1u);
    EXPECT_EQ(Advise(b), 2u);
    EXPECT_EQ(dialog->Unadvise(1), S_OK);
    // Cookie 1 is free again by now, yet the next one is 3: numbering goes on from the last cookie
    // handed out, not from the gaps or the table's size.
    EXPECT_EQ(Advise(c), 3u);
    // Advising the same sink again is a new registration with a reference of its own.
    EXPECT_EQ(Advise(c), 4u);

    EXPECT_EQ(Cookies(), (std::vector<DWORD>{2, 3, 4}));
    EXPECT_EQ(dialog->Parts().sinks.sinks()[0].sink.Get(), b.Events());
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 2);
    // One reference is the test's own and one belongs to each of the registrations 3 and 4.
    EXPECT_EQ(c.refs, 3);
    // The parentheses choose the count constructor, so four equal lines are expected. Unadvise ran
    // in between and adds none.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>(4, "Advise")));
}

TEST_F(Sinks, AdviseWithoutSinkOrCookieTakesNothing)
{
    struct Case
    {
        const char* what;
        bool sink;
        bool cookie;
    } cases[] = {
        {"null sink", false, true},
        {"null cookie pointer", true, false},
        {"both null", false, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        // A value other than 0 to start with, so that the reset to 0 on a refused call can be
        // seen.
        DWORD cookie = 77;
        EXPECT_EQ(dialog->Advise(k.sink ? a.Events() : nullptr, k.cookie ? &cookie : nullptr), E_INVALIDARG);
        if (k.cookie)
        {
            EXPECT_EQ(cookie, 0u);
        }
        EXPECT_EQ(a.refs, 1);
        EXPECT_TRUE(dialog->Parts().sinks.sinks().empty());
    }
    // The refusals still wrote their line, and used up no cookie.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>(3, "Advise")));
    // The first cookie is still 1 after three refusals, so a number is taken only once the
    // arguments have passed.
    EXPECT_EQ(Advise(a), 1u);
}

TEST_F(Sinks, UnadviseRemovesOnlyItsEntryAndOnlyOnce)
{
    Advise(a);
    Advise(b);
    Advise(c);
    EXPECT_EQ(dialog->Unadvise(2), S_OK);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(Cookies(), (std::vector<DWORD>{1, 3}));

    // In turn: a cookie already given back, one never handed out, the one the next Advise would
    // get, and the largest DWORD.
    for (DWORD unknown : {2u, 0u, 4u, 0xFFFFFFFFu})
        EXPECT_EQ(dialog->Unadvise(unknown), E_INVALIDARG) << unknown;
    EXPECT_EQ(Cookies(), (std::vector<DWORD>{1, 3}));
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(c.refs, 2);
}

TEST_F(Sinks, UnadviseReachesTheSystemDialogForEveryPairOfTheCookie)
{
    Advise(a);
    Advise(b);
    // Each pair is our cookie, then the system dialog's. Cookie 1 stands in two pairs, and 9 in a
    // pair without a table entry.
    dialog->Parts().systemDialog.AttachForTesting(system.AsDialog(), false,
                                                  {{1, 100}, {2, 101}, {1, 102}, {9, 109}});

    EXPECT_EQ(dialog->Unadvise(1), S_OK);
    // Both pairs of cookie 1 are used, in the order they are stored; 101 and 109 belong to other
    // cookies.
    EXPECT_EQ(system.calls, (std::vector<std::string>{"Unadvise(100)", "Unadvise(102)"}));
    EXPECT_EQ(a.refs, 1);

    // A cookie that only a pair knows is not the table's: nothing reaches the system dialog.
    system.Clear();
    EXPECT_EQ(dialog->Unadvise(9), E_INVALIDARG);
    // The pairs of cookie 1 are still stored, but its table entry is gone, and the table is asked
    // first.
    EXPECT_EQ(dialog->Unadvise(1), E_INVALIDARG);
    EXPECT_TRUE(system.calls.empty());

    // The system dialog's answer does not decide ours.
    system.results["Unadvise"] = E_FAIL;
    EXPECT_EQ(dialog->Unadvise(2), S_OK);
    EXPECT_EQ(system.calls, (std::vector<std::string>{"Unadvise(101)"}));
    EXPECT_TRUE(dialog->Parts().sinks.sinks().empty());
    EXPECT_EQ(b.refs, 1);

    // Unadvise reads the pairs without removing them, so all four remain after cookies 1 and 2 are
    // gone.
    EXPECT_EQ(dialog->Parts().systemDialog.cookiePairs().size(), 4u);
    // Released before TearDown, so that the reference on the system dialog can be seen to go; the
    // pointer is null afterwards and TearDown does nothing more.
    ReleaseDialog();
    EXPECT_EQ(system.refs, 1);
}

TEST_F(Sinks, PairsWithoutASystemDialogAreNotUsed)
{
    Advise(a);
    // The pair for cookie 1 would match, but there is no dialog to pass 100 to. Unadvise must
    // still succeed and release the sink.
    dialog->Parts().systemDialog.AttachForTesting(nullptr, false, {{1, 100}});
    EXPECT_EQ(dialog->Unadvise(1), S_OK);
    EXPECT_TRUE(system.calls.empty());
    EXPECT_EQ(a.refs, 1);
}

TEST_F(Sinks, DestroyingTheDialogReleasesEveryAdvisedSinkOnce)
{
    Advise(a);
    Advise(b);
    // The second registration of the same sink brings its count to 3; a final count of 1 shows
    // that both were released, and neither twice.
    Advise(a);
    ReleaseDialog();
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);
}

TEST_F(Sinks, SiteIsHeldUntilReplacedAndAnswersThroughItsQueryInterface)
{
    CountingUnknown first, second;
    // Points at itself merely to be non-null, so that a failing GetSite is seen to clear it.
    void* out = &out;
    EXPECT_EQ(dialog->GetSite(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(dialog->GetSite(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);

    EXPECT_EQ(dialog->SetSite(&first), S_OK);
    EXPECT_EQ(dialog->SetSite(&first), S_OK);
    // Setting the same site again leaves one reference held, not two: the test's own and the
    // dialog's make 2.
    EXPECT_EQ(first.refs, 2);
    EXPECT_EQ(dialog->GetSite(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(&first));
    EXPECT_EQ(first.refs, 3);
    // Gives back the reference GetSite added for its caller; without this the count of 1 expected
    // after the replacement would be 2.
    first.Release();

    out = &out;
    // The site is there but refuses this interface, and its own error comes back rather than the
    // E_FAIL of a missing site.
    EXPECT_EQ(dialog->GetSite(IID_IFileDialogEvents, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    EXPECT_EQ(dialog->SetSite(&second), S_OK);
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(second.refs, 2);
    EXPECT_EQ(dialog->SetSite(nullptr), S_OK);
    EXPECT_EQ(second.refs, 1);
    out = &out;
    EXPECT_EQ(dialog->GetSite(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);

    // The site stays ours: an attached system dialog never hears of it.
    dialog->Parts().systemDialog.AttachForTesting(system.AsDialog(), false);
    EXPECT_EQ(dialog->SetSite(&second), S_OK);
    EXPECT_TRUE(system.calls.empty());
    ReleaseDialog();
    EXPECT_EQ(second.refs, 1);
}

TEST_F(Sinks, GetWindowReportsTheWindowOfEachState)
{
    const HWND picker = reinterpret_cast<HWND>(0x1234);
    struct Case
    {
        const char* what;
        HWND pickerWindow;
        bool attached;
        bool answersOleWindow;
        HRESULT systemResult;
        HRESULT expected;
        HWND window;
        bool systemAsked;
    } cases[] = {
        {"before Show", nullptr, false, false, S_OK, E_FAIL, nullptr, false},
        {"after the picker reported its window", picker, false, false, S_OK, S_OK, picker, false},
        {"system dialog's window", nullptr, true, true, S_OK, S_OK, system.window, true},
        {"system dialog's failure is not ours", nullptr, true, true, E_FAIL, S_OK, system.window, true},
        {"system dialog without IOleWindow", nullptr, true, false, S_OK, E_FAIL, nullptr, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        RecordingDialog rec(false);
        rec.answersOleWindow = k.answersOleWindow;
        rec.results["GetWindow"] = k.systemResult;
        orvtest::PickerPipe pipe;
        // Each row needs a new dialog, since a window reported or a system dialog attached in one
        // row would answer in the next.
        auto* fresh = new orv::FileDialog(false);
        if (k.pickerWindow)
        {
            pipe.Attach(*fresh, false);
            EXPECT_TRUE(pipe.live().MarkReady(k.pickerWindow));
        }
        if (k.attached)
            fresh->Parts().systemDialog.AttachForTesting(rec.AsDialog(), false);
        // Drops whatever the setup logged, leaving the single line of the call under test.
        log.Clear();

        // An arbitrary non-null handle, which the failing rows expect to find replaced by null.
        HWND window = reinterpret_cast<HWND>(0x5555);
        EXPECT_EQ(fresh->GetWindow(&window), k.expected);
        // The expected handle was read from the fixture's double while another one is attached
        // here, so the comparison relies on both carrying the same window.
        EXPECT_EQ(window, k.window);
        std::vector<std::string> asked;
        if (k.systemAsked)
            asked = {"GetWindow"};
        EXPECT_EQ(rec.Names(), asked);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"GetWindow"}));
        EXPECT_EQ(fresh->Release(), 0u);
        EXPECT_EQ(rec.refs, 1);
    }

    log.Clear();
    // A null argument is refused only after the line is logged.
    EXPECT_EQ(dialog->GetWindow(nullptr), E_POINTER);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"GetWindow"}));
}

TEST_F(Sinks, ContextSensitiveHelpIsNotOffered)
{
    for (bool attached : {false, true})
    {
        orvtest::PickerPipe pipe;
        if (attached)
        {
            dialog->Parts().systemDialog.AttachForTesting(system.AsDialog(), false);
            pipe.Attach(*dialog, false);
            EXPECT_TRUE(pipe.live().MarkReady(reinterpret_cast<HWND>(0x1234)));
        }
        EXPECT_EQ(dialog->ContextSensitiveHelp(TRUE), E_NOTIMPL);
        EXPECT_EQ(dialog->ContextSensitiveHelp(FALSE), E_NOTIMPL);
        // The pipe ends with this pass while the dialog lives until TearDown, so they are parted
        // first. The first pass comes here without having attached it.
        pipe.Detach(*dialog);
    }
    EXPECT_TRUE(system.calls.empty());
}

} // namespace
