// The notifications of the host's sinks: which callback each makes on which sinks with which dialog
// interface, the references a notification holds, the OnFileOk veto and its log line, the combined
// overwrite answer, and sinks that change the dialog while they are being notified.
#include "sink_fixture.h"

#include "server/file_dialog.h"
#include "support/counting_unknown.h"
#include "support/log_capture.h"
#include "support/recording_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using orv::FileDialog;
using orvtest::CountingUnknown;
using orvtest::RecordingSink;

namespace
{

class Notifications : public orvtest::SinkFixture
{
  protected:
    std::vector<std::string> journal;
    // b is the sink that offers IFileDialogControlEvents. All three write to the one journal,
    // which is what shows the order of calls across sinks; each sink's own calls list keeps the
    // arguments.
    RecordingSink a{"a", false, &journal}, b{"b", true, &journal}, c{"c", false, &journal};
    CountingUnknown item;
};

// The sinks' recorded pointers are compared as raw addresses, without QueryInterface. FileDialog
// has both interfaces as bases, each with its own IUnknown, so the cast picks the one address that
// counts as right.
IUnknown* DialogInterfaceOf(FileDialog* dialog, bool save)
{
    if (save)
        return static_cast<IFileSaveDialog*>(dialog);
    return static_cast<IFileOpenDialog*>(dialog);
}

struct Raise
{
    const char* callback; // with its arguments after the dialog; "%p" stands for the item
    bool control;
    std::function<void(FileDialog&, IShellItem*)> call;
};

// The notifications as the run makes them: on the owner, with the dialog's own pointers.
orv::EventSinks& Sinks(FileDialog& d)
{
    return d.Parts().sinks;
}

const Raise kRaises[] = {
    {"OnFileOk()", false,
     [](FileDialog& d, IShellItem*) {
         bool accepted = true;
         Sinks(d).NotifyFileOk(d.Parts().self, accepted);
     }},
    {"OnFolderChanging(%p)", false,
     [](FileDialog& d, IShellItem* i) { Sinks(d).NotifyFolderChanging(d.Parts().self, i); }},
    {"OnFolderChange()", false,
     [](FileDialog& d, IShellItem*) { Sinks(d).NotifyFolderChange(d.Parts().self); }},
    {"OnSelectionChange()", false,
     [](FileDialog& d, IShellItem*) { Sinks(d).NotifySelectionChange(d.Parts().self); }},
    {"OnTypeChange()", false, [](FileDialog& d, IShellItem*) { Sinks(d).NotifyTypeChange(d.Parts().self); }},
    {"OnOverwrite(%p)", false,
     [](FileDialog& d, IShellItem* i) {
         FDE_OVERWRITE_RESPONSE response = FDEOR_DEFAULT;
         Sinks(d).NotifyOverwrite(d.Parts().self, i, response);
     }},
    {"OnItemSelected(5,7)", true,
     [](FileDialog& d, IShellItem*) { Sinks(d).NotifyItemSelected(d.Parts().customize, 5, 7); }},
    {"OnButtonClicked(8)", true,
     [](FileDialog& d, IShellItem*) { Sinks(d).NotifyButtonClicked(d.Parts().customize, 8); }},
    {"OnCheckButtonToggled(9,1)", true,
     [](FileDialog& d, IShellItem*) { Sinks(d).NotifyCheckButtonToggled(d.Parts().customize, 9, 1); }},
    {"OnCheckButtonToggled(9,0)", true,
     [](FileDialog& d, IShellItem*) { Sinks(d).NotifyCheckButtonToggled(d.Parts().customize, 9, 0); }},
    {"OnControlActivating(10)", true,
     [](FileDialog& d, IShellItem*) { Sinks(d).NotifyControlActivating(d.Parts().customize, 10); }},
};

void NotifySelectionChange(FileDialog* dialog)
{
    Sinks(*dialog).NotifySelectionChange(dialog->Parts().self);
}

void NotifyFolderChange(FileDialog* dialog)
{
    Sinks(*dialog).NotifyFolderChange(dialog->Parts().self);
}

// accepted goes in and out: the tests start it at true, and a veto turns it to false, so with no
// sinks it stays true.
void NotifyFileOk(FileDialog* dialog, bool& accepted)
{
    Sinks(*dialog).NotifyFileOk(dialog->Parts().self, accepted);
}

std::string Expand(const char* callback, IShellItem* item)
{
    std::string text = callback;
    // Only the first %p is replaced, by the item's address in the form the sink records; text
    // without one comes back unchanged.
    auto at = text.find("%p");
    if (at != std::string::npos)
        text.replace(at, 2, RecordingSink::Ptr(item));
    return text;
}

std::string Name(const std::string& call)
{
    return call.substr(0, call.find('('));
}

TEST_F(Notifications, EachReachesItsSinksInOrderWithTheRightDialogInterface)
{
    for (bool save : {false, true})
    {
        // Releasing the previous dialog gives back its references on the sinks. Advised again,
        // each sink is at 2, the test's and the table's; without the release the second round
        // would count 3.
        ReleaseDialog();
        dialog = new FileDialog(save);
        Advise(a);
        Advise(b);
        Advise(c);
        for (const Raise& raise : kRaises)
        {
            SCOPED_TRACE(std::string(raise.callback) + (save ? " save" : " open"));
            journal.clear();
            a.Clear();
            b.Clear();
            c.Clear();
            int queriesBefore = a.controlQueries + c.controlQueries;

            raise.call(*dialog, item.As<IShellItem>());

            std::string expected = Expand(raise.callback, item.As<IShellItem>());
            std::string name = Name(expected);
            if (raise.control)
            {
                // Only a sink with IFileDialogControlEvents hears control events; the others were asked.
                EXPECT_EQ(journal, (std::vector<std::string>{"b:" + name}));
                EXPECT_EQ(b.dialogs, (std::vector<IUnknown*>{static_cast<IFileDialogCustomize*>(dialog)}));
                // a and c are each asked once for the control interface and refuse it. A dialog
                // event asks neither, so there the sum stays the same.
                EXPECT_EQ(a.controlQueries + c.controlQueries, queriesBefore + 2);
            }
            else
            {
                EXPECT_EQ(journal, (std::vector<std::string>{"a:" + name, "b:" + name, "c:" + name}));
                EXPECT_EQ(b.dialogs, (std::vector<IUnknown*>{DialogInterfaceOf(dialog, save)}));
                EXPECT_EQ(a.controlQueries + c.controlQueries, queriesBefore);
            }
            EXPECT_EQ(b.calls, (std::vector<std::string>{expected}));
            // The references the notification took are gone again, also on the sinks it passed
            // over, and the item is back at the test's own.
            EXPECT_EQ(a.refs, 2);
            EXPECT_EQ(b.refs, 2);
            EXPECT_EQ(c.refs, 2);
            EXPECT_EQ(item.refs, 1);
        }
    }
    ReleaseDialog();
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(c.refs, 1);
}

TEST_F(Notifications, EverySinkIsHeldBeforeTheFirstCallAndReleasedAfterItsOwnTurn)
{
    Advise(a);
    Advise(b);
    Advise(c);
    // The test's reference, the table's, and during the notification the snapshot's.
    std::vector<LONG> seenByA, seenByB;
    // The action runs inside the sink's callback, so these are the counts in the middle of the
    // notification.
    a.actions["OnSelectionChange"] = [&](IUnknown*) { seenByA = {a.refs, b.refs, c.refs}; };
    b.actions["OnSelectionChange"] = [&](IUnknown*) { seenByB = {a.refs, b.refs, c.refs}; };

    NotifySelectionChange(dialog);
    EXPECT_EQ(seenByA, (std::vector<LONG>{3, 3, 3}));
    // During b's turn a has already fallen from 3 to 2, while c, not yet called, is still held.
    EXPECT_EQ(seenByB, (std::vector<LONG>{2, 3, 3}));
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(b.refs, 2);
    EXPECT_EQ(c.refs, 2);
}

// Exactly S_FALSE is a veto. Failures such as E_NOTIMPL and other success codes such as 2 count as
// consent, and the next sink is asked.
TEST_F(Notifications, FileOkStopsAtTheFirstSFalse)
{
    struct Case
    {
        const char* what;
        std::vector<HRESULT> answers;
        bool accepted;
        // For S_OK, S_FALSE, S_OK this is 2: the third sink gets no call and no log line.
        size_t called; // sinks asked, from the first
    } cases[] = {
        {"no sinks", {}, true, 0},
        {"one accepts", {S_OK}, true, 1},
        {"S_FALSE first stops the second", {S_FALSE, S_OK}, false, 1},
        {"S_FALSE second stops the third", {S_OK, S_FALSE, S_OK}, false, 2},
        {"E_NOTIMPL accepts", {E_NOTIMPL, S_OK}, true, 2},
        {"a failure accepts", {E_FAIL}, true, 1},
        {"other success codes accept", {HRESULT(2)}, true, 1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        ReleaseDialog();
        dialog = new FileDialog(false);
        RecordingSink* sinks[] = {&a, &b, &c};
        for (size_t i = 0; i < k.answers.size(); ++i)
        {
            sinks[i]->Clear();
            sinks[i]->results["OnFileOk"] = k.answers[i];
            Advise(*sinks[i]);
        }
        // Cleared after the sinks are advised, so that the lines counted below come from the
        // notification itself.
        log.Clear();

        bool accepted = true;
        NotifyFileOk(dialog, accepted);
        EXPECT_EQ(accepted, k.accepted);
        EXPECT_EQ(log.Lines().size(), k.called);
        for (size_t i = 0; i < k.answers.size(); ++i)
        {
            EXPECT_EQ(sinks[i]->calls.size(), i < k.called ? 1u : 0u) << i;
            // Sinks behind the veto were held too and must be let go although they were not
            // called.
            EXPECT_EQ(sinks[i]->refs, 2) << i;
        }
    }
}

// Moves a sink's interface table to the heap, outside every module, for the life of the object.
class ForeignTable
{
  public:
    // A COM interface pointer points to an object whose first word is the address of its method
    // table. slot_ is the address of that word, original_ what it held, and copy_ the heap copy
    // put in its place, so calls still reach the same functions.
    explicit ForeignTable(IFileDialogEvents* sink)
        : slot_(reinterpret_cast<void***>(sink)), original_(*slot_), copy_(original_, original_ + kSlots)
    {
        *slot_ = copy_.data();
    }
    // Must run while the sink is alive and before copy_ is freed, which holds since members are
    // destroyed after the destructor body. Otherwise the sink would be left with a table in freed
    // memory.
    ~ForeignTable() { *slot_ = original_; }
    ForeignTable(const ForeignTable&) = delete;
    ForeignTable& operator=(const ForeignTable&) = delete;

  private:
    // 3 methods of IUnknown and 7 of IFileDialogEvents. A smaller number would leave calls to the
    // later callbacks reading past the copy.
    static constexpr size_t kSlots = 10; // IUnknown and IFileDialogEvents
    // The initializers depend on this declaration order: original_ is read through slot_, and
    // copy_ is filled from original_.
    void*** slot_;
    void** original_;
    std::vector<void*> copy_;
};

TEST_F(Notifications, FileOkLogsEachAskedSinkWithItsModule)
{
    // With a null module this gives the path of the test program, in which the tables of a and c
    // lie.
    char program[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    a.results["OnFileOk"] = E_NOTIMPL;
    c.results["OnFileOk"] = S_FALSE;
    Advise(a);
    Advise(b);
    Advise(c);
    log.Clear();
    bool accepted = true;
    {
        // Limited to this block, so b has its own table back before the checks use it. While
        // moved, the table belongs to no module, and the log prints ? for it.
        ForeignTable moved(b.Events());
        NotifyFileOk(dialog, accepted);
    }

    auto line = [&](RecordingSink& sink, const char* module, const char* hr) {
        char text[512];
        void* pointer = sink.Events();
        snprintf(text, sizeof text, "  OnFileOk sink %p (%s) -> %s", pointer, module, hr);
        return std::string(text);
    };
    // c, the last one, gives the veto, so all three sinks are asked and logged, the vetoing one
    // included.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{line(a, program, "80004001"), line(b, "?", "00000000"),
                                                     line(c, program, "00000001")}));
    EXPECT_FALSE(accepted);
}

TEST_F(Notifications, OverwriteTakesTheLastSucceedingAnswerThatIsNotDefault)
{
    struct Answer
    {
        FDE_OVERWRITE_RESPONSE response;
        HRESULT hr;
    };
    struct Case
    {
        const char* what;
        std::vector<Answer> answers;
        // Each success other than FDEOR_DEFAULT replaces the answer so far: refuse then accept
        // ends as accept, refuse then default stays refuse. What a failing sink wrote is dropped,
        // so accept then a failed refuse stays accept.
        FDE_OVERWRITE_RESPONSE expected;
    } cases[] = {
        {"no sinks", {}, FDEOR_DEFAULT},
        {"refuse then accept", {{FDEOR_REFUSE, S_OK}, {FDEOR_ACCEPT, S_OK}}, FDEOR_ACCEPT},
        {"accept then refuse", {{FDEOR_ACCEPT, S_OK}, {FDEOR_REFUSE, S_OK}}, FDEOR_REFUSE},
        {"refuse then default", {{FDEOR_REFUSE, S_OK}, {FDEOR_DEFAULT, S_OK}}, FDEOR_REFUSE},
        {"all default", {{FDEOR_DEFAULT, S_OK}, {FDEOR_DEFAULT, S_OK}}, FDEOR_DEFAULT},
        {"a failing sink is ignored, whatever it wrote",
         {{FDEOR_ACCEPT, S_OK}, {FDEOR_REFUSE, E_FAIL}},
         FDEOR_ACCEPT},
        {"E_NOTIMPL is a failure", {{FDEOR_REFUSE, E_NOTIMPL}}, FDEOR_DEFAULT},
        {"S_FALSE is a success", {{FDEOR_ACCEPT, S_FALSE}}, FDEOR_ACCEPT},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        ReleaseDialog();
        dialog = new FileDialog(true);
        RecordingSink* sinks[] = {&a, &b};
        for (size_t i = 0; i < k.answers.size(); ++i)
        {
            sinks[i]->overwriteAnswer = k.answers[i].response;
            sinks[i]->results["OnOverwrite"] = k.answers[i].hr;
            Advise(*sinks[i]);
        }
        FDE_OVERWRITE_RESPONSE response = FDEOR_DEFAULT;
        Sinks(*dialog).NotifyOverwrite(dialog->Parts().self, item.As<IShellItem>(), response);
        EXPECT_EQ(response, k.expected);
    }
}

class Reentrancy : public Notifications
{
};

TEST_F(Reentrancy, SinkUnadvisedDuringANotificationFinishesItThenHearsNoMore)
{
    DWORD cookieA = Advise(a);
    DWORD cookieB = Advise(b);
    Advise(c);
    LONG refsAfterOwnUnadvise = 0;
    a.actions["OnSelectionChange"] = [&](IUnknown*) {
        EXPECT_EQ(dialog->Unadvise(cookieA), S_OK);
        refsAfterOwnUnadvise = a.refs;
        // A later sink taken out now still gets this notification.
        EXPECT_EQ(dialog->Unadvise(cookieB), S_OK);
        a.actions.clear();
    };

    NotifySelectionChange(dialog);
    EXPECT_EQ(refsAfterOwnUnadvise, 2); // the test's and the snapshot's
    const std::string a1 = "a:OnSelectionChange", b1 = "b:OnSelectionChange", c1 = "c:OnSelectionChange";
    EXPECT_EQ(journal, (std::vector<std::string>{a1, b1, c1}));
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);

    journal.clear();
    NotifySelectionChange(dialog);
    EXPECT_EQ(journal, (std::vector<std::string>{c1}));
}

TEST_F(Reentrancy, SinkAdvisedDuringANotificationIsFirstCalledByTheNext)
{
    Advise(a);
    Advise(b);
    a.actions["OnFolderChange"] = [&](IUnknown*) {
        Advise(c);
        // Without this the second notification would advise c a second time.
        a.actions.clear();
    };

    NotifyFolderChange(dialog);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:OnFolderChange", "b:OnFolderChange"}));
    EXPECT_EQ(c.refs, 2);

    journal.clear();
    NotifyFolderChange(dialog);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a:OnFolderChange", "b:OnFolderChange", "c:OnFolderChange"}));
    ReleaseDialog();
    EXPECT_EQ(c.refs, 1);
}

TEST_F(Reentrancy, SinkUsesTheDialogInsideOnFileOk)
{
    Advise(a);
    Advise(b);
    // Each starts at the opposite of what is expected, so an action that did not run is noticed.
    // getWindow starts at S_OK because GetWindow should fail: no Show is in progress here.
    HRESULT setTitle = E_FAIL, getOptions = E_FAIL, advise = E_FAIL, getWindow = S_OK;
    FILEOPENDIALOGOPTIONS options = 0;
    a.actions["OnFileOk"] = [&](IUnknown* argument) {
        IFileDialog* self = nullptr;
        // ASSERT_EQ returns from the lambda alone, not from the test; the starting values above
        // then make the checks after the notification fail.
        ASSERT_EQ(argument->QueryInterface(IID_PPV_ARGS(&self)), S_OK);
        setTitle = self->SetTitle(L"from a sink");
        getOptions = self->GetOptions(&options);
        DWORD cookie = 0;
        // c joins while the notification is under way, so the journal below has a and b but not c.
        advise = self->Advise(c.Events(), &cookie);
        self->Release();
        IOleWindow* ole = nullptr;
        ASSERT_EQ(argument->QueryInterface(IID_PPV_ARGS(&ole)), S_OK);
        HWND window = nullptr;
        getWindow = ole->GetWindow(&window);
        ole->Release();
    };

    bool accepted = true;
    NotifyFileOk(dialog, accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(setTitle, S_OK);
    EXPECT_EQ(dialog->Parts().settings.title(), L"from a sink");
    EXPECT_EQ(getOptions, S_OK);
    EXPECT_EQ(options, FILEOPENDIALOGOPTIONS(0x1808));
    EXPECT_EQ(advise, S_OK);
    EXPECT_EQ(getWindow, E_FAIL);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:OnFileOk", "b:OnFileOk"}));
    // Only the test's reference is left: the sink gave back the ones it took.
    dialog->AddRef();
    // Release returns the count that is left: up to 2, back to 1. An interface the sink had kept
    // would make it 2.
    EXPECT_EQ(dialog->Release(), 1u);
    ReleaseDialog();
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(c.refs, 1);
}

} // namespace
