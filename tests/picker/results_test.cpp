// The five getters of the picker's folder, selection and results: what they answer in each state of
// the dialog, what they pass on to a system dialog, their log lines, and the references they hand out.
#include "server/file_dialog.h"
#include "support/com_apartment.h"
#include "support/counting_unknown.h"
#include "support/log_capture.h"
#include "support/recording_dialog.h"
#include "support/shell_item_probes.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using orv::ComPtr;
using orvtest::CountingUnknown;
using orvtest::NameOf;
using orvtest::RefsOf;

namespace
{

// Lets one table or loop run over all five getters. A new entry also needs its place in
// kAllGetters, NameOf, GivesArray and Call.
enum class Getter
{
    Folder,
    CurrentSelection,
    Result,
    Results,
    SelectedItems,
};

// Kept in step with the enum by hand: a getter missing here would be skipped without a word by the
// tests that loop over this list.
const Getter kAllGetters[] = {Getter::Folder, Getter::CurrentSelection, Getter::Result, Getter::Results,
                              Getter::SelectedItems};

// More than a label for traces: the system dialog's answers are set under these names and its
// recorded calls are compared with them, so the spelling must match what RecordingDialog uses.
const char* NameOf(Getter getter)
{
    switch (getter)
    {
    case Getter::Folder:
        return "GetFolder";
    case Getter::CurrentSelection:
        return "GetCurrentSelection";
    case Getter::Result:
        return "GetResult";
    case Getter::Results:
        return "GetResults";
    case Getter::SelectedItems:
        return "GetSelectedItems";
    }
    return "?";
}

// These two belong to IFileOpenDialog, which a save dialog does not have; the others come from
// IFileDialog and work for both kinds.
bool GivesArray(Getter getter)
{
    return getter == Getter::Results || getter == Getter::SelectedItems;
}

// Calls the getter; `out` is an IShellItem* or IShellItemArray* slot as the getter expects.
HRESULT Call(orv::FileDialog* dialog, Getter getter, void** out)
{
    switch (getter)
    {
    case Getter::Folder:
        return dialog->GetFolder(reinterpret_cast<IShellItem**>(out));
    case Getter::CurrentSelection:
        return dialog->GetCurrentSelection(reinterpret_cast<IShellItem**>(out));
    case Getter::Result:
        return dialog->GetResult(reinterpret_cast<IShellItem**>(out));
    case Getter::Results:
        return static_cast<IFileOpenDialog*>(dialog)->GetResults(reinterpret_cast<IShellItemArray**>(out));
    case Getter::SelectedItems:
        return dialog->GetSelectedItems(reinterpret_cast<IShellItemArray**>(out));
    }
    // Reached only by a value without a case above. No test expects E_NOTIMPL, so a getter
    // forgotten here fails instead of passing unnoticed.
    return E_NOTIMPL;
}

// Put in the out slot before a call. A getter that fails without clearing the slot leaves this
// value there, and the comparison with null catches it; a slot that started as null could not
// tell.
void* const kUntouched = reinterpret_cast<void*>(0x1);

// Under Wine no route makes an item or an ID list of this text.
const wchar_t kNoItem[] = L"\\\\?\\";

// What the picker left on the dialog, written as State().Used().Folder(...). "@" in a path stands for
// the test's folder. OnFileOk is called only while a run is attached, so InFileOk implies Active.
struct State
{
    using Paths = std::vector<std::wstring>;

    // A run is attached to the dialog at the time of the call. This is separate from Used(): a
    // state may have either one, both or neither.
    State Active() const
    {
        return With([](State& s) { s.active = true; });
    }
    // The settings have seen a run start, whether or not one is still attached.
    State Used() const
    {
        return With([](State& s) { s.used = true; });
    }
    // Leave attaches a run for this flag by itself, so Active() need not be added.
    State InFileOk() const
    {
        return With([](State& s) { s.inFileOk = true; });
    }
    State Folder(const wchar_t* path) const
    {
        return With([&](State& s) { s.pickerFolder = path; });
    }
    State Selected(const Paths& paths) const
    {
        return With([&](State& s) { s.selection = paths; });
    }
    State Results(const Paths& paths) const
    {
        return With([&](State& s) { s.results = paths; });
    }

    // The flags and paths are only a description; nothing reaches a dialog until Leave applies
    // them. Paths keep their "@" until then, because the tables are written without knowing the
    // test's folder.
    bool active = false;
    bool used = false;
    bool inFileOk = false;
    std::wstring pickerFolder;
    Paths selection;
    Paths results;

  private:
    // Changes a copy and returns it, so each step of a chain starts from the result of the one
    // before, and a state shared by many dialogs, such as `picked` in the tests below, stays as it
    // was.
    template <class Change> State With(Change change) const
    {
        State copy = *this;
        change(copy);
        return copy;
    }
};

// Tests describe a State, get a dialog left in it from Dialog(), and call the getters on it with
// no picker running. The attached run and the OnFileOk scope are members because they must outlast
// Leave, until the getter has been called.
class Results : public ::testing::Test
{
  protected:
    // a.txt, b.txt and the folder Picked exist. new.txt is left out on purpose: one case asks for
    // the item of a file that is yet to be saved.
    void SetUp() override
    {
        for (const wchar_t* name : {L"a.txt", L"b.txt"})
            CloseHandle(
                CreateFileW(dir.File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        CreateDirectoryW(dir.File(L"Picked").c_str(), nullptr);
    }

    // Puts the test's folder in place of the first "@": with the folder C:\T, "@\a.txt" becomes
    // C:\T\a.txt. Text without an "@", such as "::thispc" or kNoItem, is returned unchanged.
    std::wstring Expand(const std::wstring& text) const
    {
        size_t at = text.find(L'@');
        return at == std::wstring::npos ? text : text.substr(0, at) + dir.path() + text.substr(at + 1);
    }
    std::vector<std::wstring> Expand(const std::vector<std::wstring>& texts) const
    {
        std::vector<std::wstring> out;
        for (const std::wstring& text : texts)
            out.push_back(Expand(text));
        return out;
    }
    // The caller owns the one reference and gives it back with Release, which the tests expect to
    // return 0: a getter that kept the dialog alive would show there. Release a dialog before
    // making the next one, since Leave ends the run that the earlier one was attached to.
    orv::FileDialog* Dialog(const State& state, bool save = false)
    {
        auto* dialog = new orv::FileDialog(save);
        Leave(dialog, state);
        return dialog;
    }
    // Leaves the state on the dialog through the owners' own writes, as a run would.
    void Leave(orv::FileDialog* dialog, const State& state)
    {
        // Writes through these parts land in the dialog itself, which is why nothing has to be
        // handed back.
        orv::DialogParts parts = dialog->Parts();
        // The scope was made on the run in `live`, so it has to end first. Both are cleared even
        // for a state that needs neither, or a loop's next dialog would start with the last one's
        // run still there.
        fileOk.reset();
        live.reset();
        // Either flag is enough, which keeps to the rule that OnFileOk implies an attached run.
        if (state.active || state.inFileOk)
        {
            live.emplace(channel);
            EXPECT_TRUE(live->MarkReady(nullptr));
            parts.runSlot.Attach(*live);
            // The scope stays open after Leave returns, so the getters called next are answered as
            // if from inside the host's OnFileOk. It ends with the next Leave or with the fixture.
            if (state.inFileOk)
                fileOk.emplace(*live);
        }
        // A run has started, with the host's file name.
        if (state.used)
            parts.settings.StartRun(parts.settings.fileName());
        // All three are written whatever the flags say, and empty ones too. So a case can have a
        // selection without any run, or results without OnFileOk, and show which of them a getter
        // looks at.
        parts.results.PickerOpened(Expand(state.pickerFolder));
        parts.results.PickerSelected(Expand(state.selection));
        parts.results.TakeResults(Expand(state.results), {});
    }
    // The tests declare the system dialog before the dialog and release the dialog first, so that
    // whatever it holds on the system dialog is given back while that still exists.
    void AttachSystemDialog(orv::FileDialog* dialog, orvtest::RecordingDialog& system)
    {
        dialog->Parts().systemDialog.AttachForTesting(system.AsDialog(), false);
    }

    orvtest::TempDir dir;
    // The run attached to the dialog made last; nothing is sent over it, so its pipe stays unconnected.
    orv::PipeChannel channel;
    // Declared after the channel and before `fileOk`. Members are destroyed in reverse order, so
    // the scope ends first, then the run, then the channel the run was made on.
    std::optional<orv::LiveRun> live;
    std::optional<orv::LiveRun::FileOkScope> fileOk;
};

// Two failures are kept apart for GetResult: E_UNEXPECTED when there are no results, E_FAIL when
// the first one cannot be made into an item. The first path decides alone: with kNoItem and then
// a.txt the answer is E_FAIL, not a.txt. The folder and the selection give E_FAIL for both.
TEST_F(Results, ItemGettersInEachState)
{
    struct Case
    {
        const char* what;
        Getter getter;
        State state;
        HRESULT hr;
        const wchar_t* name; // of the item handed out
    } cases[] = {
        {"nothing stored, before any Show", Getter::Folder, {}, E_FAIL, nullptr},
        {"picker running", Getter::Folder, State().Active().Folder(L"@\\Picked"), S_OK, L"@\\Picked"},
        {"after a picker run", Getter::Folder, State().Used().Folder(L"@\\Picked"), S_OK, L"@\\Picked"},
        {"picker in the computer folder", Getter::Folder, State().Used().Folder(L"::thispc"), S_OK,
         L"thispc"},
        {"picker folder without an item", Getter::Folder, State().Used().Folder(kNoItem), E_FAIL, nullptr},

        {"no selection", Getter::CurrentSelection, {}, E_FAIL, nullptr},
        {"first selected", Getter::CurrentSelection, State().Selected({L"@\\a.txt", L"@\\b.txt"}), S_OK,
         L"@\\a.txt"},
        {"results outside OnFileOk are not the selection", Getter::CurrentSelection,
         State().Selected({L"@\\a.txt"}).Results({L"@\\b.txt"}), S_OK, L"@\\a.txt"},
        {"results alone outside OnFileOk", Getter::CurrentSelection, State().Results({L"@\\b.txt"}), E_FAIL,
         nullptr},
        {"in OnFileOk the first result", Getter::CurrentSelection,
         State().InFileOk().Selected({L"@\\a.txt"}).Results({L"@\\b.txt", L"@\\a.txt"}), S_OK, L"@\\b.txt"},
        {"in OnFileOk without results, the selection", Getter::CurrentSelection,
         State().InFileOk().Selected({L"@\\a.txt"}), S_OK, L"@\\a.txt"},
        {"first selected without an item", Getter::CurrentSelection, State().Selected({kNoItem, L"@\\a.txt"}),
         E_FAIL, nullptr},

        {"before any Show", Getter::Result, {}, E_UNEXPECTED, nullptr},
        {"a selection is no result", Getter::Result, State().Used().Selected({L"@\\a.txt"}), E_UNEXPECTED,
         nullptr},
        {"first result", Getter::Result, State().Used().Results({L"@\\b.txt", L"@\\a.txt"}), S_OK,
         L"@\\b.txt"},
        {"a name to save to", Getter::Result, State().Used().Results({L"@\\new.txt"}), S_OK, L"@\\new.txt"},
        {"first result without an item", Getter::Result, State().Used().Results({kNoItem, L"@\\a.txt"}),
         E_FAIL, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(NameOf(c.getter)) + ": " + c.what);
        orv::FileDialog* dialog = Dialog(c.state);
        void* out = kUntouched;
        EXPECT_EQ(Call(dialog, c.getter, &out), c.hr);
        // A case with no name is one that fails, and there the slot must have been set to null.
        if (c.name)
        {
            ASSERT_NE(out, nullptr);
            // Adopt takes over the reference the getter handed out without adding one. That is
            // what makes the count of 1 below meaningful: a second reference would be one the
            // dialog had kept or leaked.
            ComPtr<IShellItem> item = orvtest::Adopt(static_cast<IShellItem*>(out));
            EXPECT_EQ(NameOf(item.Get()), Expand(c.name));
            EXPECT_EQ(RefsOf(item.Get()), 1u) << "the caller holds the only reference";
        }
        else
        {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(dialog->Release(), 0u);
    }
}

// The array getters answer an empty list with E_UNEXPECTED, where GetCurrentSelection says E_FAIL.
// Two results that both fail to give an ID list are E_FAIL instead: there was something to answer
// with, but nothing came of it.
TEST_F(Results, ArrayGettersInEachState)
{
    struct Case
    {
        const char* what;
        Getter getter;
        State state;
        HRESULT hr;
        std::vector<std::wstring> names;
    } cases[] = {
        {"before any Show", Getter::Results, {}, E_UNEXPECTED, {}},
        {"a selection is no result",
         Getter::Results,
         State().Used().Selected({L"@\\a.txt"}),
         E_UNEXPECTED,
         {}},
        {"all results in order",
         Getter::Results,
         State().Used().Results({L"@\\b.txt", L"@\\a.txt"}),
         S_OK,
         {L"@\\b.txt", L"@\\a.txt"}},
        {"no result yields an ID list",
         Getter::Results,
         State().Used().Results({kNoItem, L"\\\\"}),
         E_FAIL,
         {}},

        {"no selection", Getter::SelectedItems, {}, E_UNEXPECTED, {}},
        {"the selection",
         Getter::SelectedItems,
         State().Selected({L"@\\a.txt", L"@\\b.txt"}),
         S_OK,
         {L"@\\a.txt", L"@\\b.txt"}},
        {"results outside OnFileOk are not the selection",
         Getter::SelectedItems,
         State().Selected({L"@\\a.txt"}).Results({L"@\\b.txt"}),
         S_OK,
         {L"@\\a.txt"}},
        {"in OnFileOk the results",
         Getter::SelectedItems,
         State().InFileOk().Selected({L"@\\a.txt"}).Results({L"@\\b.txt"}),
         S_OK,
         {L"@\\b.txt"}},
        // Unlike GetCurrentSelection, no falling back to the selection.
        {"in OnFileOk without results",
         Getter::SelectedItems,
         State().InFileOk().Selected({L"@\\a.txt"}),
         E_UNEXPECTED,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(NameOf(c.getter)) + ": " + c.what);
        orv::FileDialog* dialog = Dialog(c.state);
        void* out = kUntouched;
        EXPECT_EQ(Call(dialog, c.getter, &out), c.hr);
        // The names are looked at only on success; the failing cases leave them empty. NamesOf is
        // compared as a list, so the order of the items matters as well as their number.
        if (SUCCEEDED(c.hr))
        {
            ASSERT_NE(out, nullptr);
            ComPtr<IShellItemArray> items = orvtest::Adopt(static_cast<IShellItemArray*>(out));
            EXPECT_EQ(orvtest::NamesOf(items.Get()), Expand(c.names));
            EXPECT_EQ(RefsOf(items.Get()), 1u) << "the caller holds the only reference";
        }
        else
        {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(dialog->Release(), 0u);
    }
}

// No run is left on these dialogs, so the answer can come only from the host's two folders. With
// both set, SetFolder's item is returned and its count rises by one, while the default folder's
// count stays.
TEST_F(Results, GetFolderPrefersSetFolderAndHandsOutANewReference)
{
    struct Case
    {
        const char* what;
        bool folder, defaultFolder;
        int expected; // 1: the SetFolder item, 2: the SetDefaultFolder item, 0: none
    } cases[] = {
        {"neither", false, false, 0},
        {"default folder only", false, true, 2},
        {"folder only", true, false, 1},
        {"both", true, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CountingUnknown folder, defaultFolder;
        orv::FileDialog* dialog = Dialog({});
        if (c.folder)
            dialog->SetFolder(folder.As<IShellItem>());
        if (c.defaultFolder)
            dialog->SetDefaultFolder(defaultFolder.As<IShellItem>());
        // Read after the setters, so the references the dialog took for itself are already in the
        // figures and any difference later is the getter's doing.
        long folderRefs = folder.refs, defaultRefs = defaultFolder.refs;

        IShellItem* out = static_cast<IShellItem*>(kUntouched);
        EXPECT_EQ(dialog->GetFolder(&out), c.expected ? S_OK : E_FAIL);
        CountingUnknown* expected = c.expected == 1 ? &folder : c.expected == 2 ? &defaultFolder : nullptr;
        EXPECT_EQ(out, expected ? expected->As<IShellItem>() : nullptr);
        // The comparison counts as 1 or 0: one more reference for the item handed out, none for
        // the other.
        EXPECT_EQ(folder.refs, folderRefs + (expected == &folder));
        EXPECT_EQ(defaultFolder.refs, defaultRefs + (expected == &defaultFolder));
        if (out)
            out->Release();
        EXPECT_EQ(dialog->Release(), 0u);
        // With the dialog gone, each count is back to the test's own reference, so the setters'
        // references were given back too.
        EXPECT_EQ(folder.refs, 1);
        EXPECT_EQ(defaultFolder.refs, 1);
    }
}

TEST_F(Results, GetFolderAnswersFromThePickerOnceOneRan)
{
    CountingUnknown folder, defaultFolder;
    // Made directly rather than through Dialog(), because the host's folders have to be set
    // between the construction and the run.
    auto* dialog = new orv::FileDialog(false);
    // The host's folders, set before the run: SetFolder after one would take GetFolder back.
    dialog->SetFolder(folder.As<IShellItem>());
    dialog->SetDefaultFolder(defaultFolder.As<IShellItem>());
    Leave(dialog, State().Used().Folder(L"@\\Picked"));

    // Asked twice to show that answering does not use up the picker's folder. `item` drops its
    // reference at the end of each pass.
    for (int call = 0; call < 2; ++call)
    {
        IShellItem* out = nullptr;
        ASSERT_EQ(dialog->GetFolder(&out), S_OK);
        ComPtr<IShellItem> item = orvtest::Adopt(out);
        EXPECT_EQ(NameOf(item.Get()), dir.File(L"Picked"));
    }

    // After the run, neither SetDefaultFolder nor SetFolder(null) changes the answer; SetFolder with
    // an item does, until the next run starts.
    EXPECT_EQ(dialog->SetDefaultFolder(defaultFolder.As<IShellItem>()), S_OK);
    EXPECT_EQ(dialog->SetFolder(nullptr), S_OK);
    IShellItem* out = nullptr;
    ASSERT_EQ(dialog->GetFolder(&out), S_OK);
    // The temporary that adopts `out` lasts to the end of this statement and then releases the
    // item, so `out` must not be used again before it is reset.
    EXPECT_EQ(NameOf(orvtest::Adopt(out).Get()), dir.File(L"Picked"));
    EXPECT_EQ(dialog->SetFolder(folder.As<IShellItem>()), S_OK);
    out = nullptr;
    EXPECT_EQ(dialog->GetFolder(&out), S_OK);
    EXPECT_EQ(out, folder.As<IShellItem>());
    if (out)
        out->Release();
    // One reference is the test's and one the dialog's. Setting the same item a second time, with
    // a null in between for `folder`, has left no extra one behind.
    EXPECT_EQ(folder.refs, 2);
    EXPECT_EQ(defaultFolder.refs, 2);
    EXPECT_EQ(dialog->Release(), 0u);
}

// With a system dialog every getter is its answer: its item and its HRESULT, success codes included,
// whatever the picker left behind.
TEST_F(Results, GettersPassOnToASystemDialog)
{
    // Everything the picker could answer with is present and differs from what the system dialog
    // gives, so an answer taken from the wrong side would show. The four paths to a picker answer
    // (folder, selection, results, OnFileOk) are all open.
    const State picked =
        State().Used().InFileOk().Folder(L"@\\Picked").Selected({L"@\\a.txt"}).Results({L"@\\b.txt"});
    for (bool save : {false, true})
    {
        for (Getter getter : kAllGetters)
        {
            // S_FALSE is a success other than S_OK, so it shows that the code is passed through
            // and not turned into S_OK; E_ACCESSDENIED is a failure the getters do not produce in
            // the tests above.
            for (HRESULT answer : {S_FALSE, E_ACCESSDENIED})
            {
                SCOPED_TRACE(std::string(NameOf(getter)) +
                             (save ? " of a save dialog" : " of an open dialog") +
                             (answer == S_FALSE ? ", S_FALSE" : ", E_ACCESSDENIED"));
                orvtest::RecordingDialog system(save);
                // One object plays both the item and the array. On E_ACCESSDENIED it is given to
                // no one, so the slot must come back null and the count unchanged.
                CountingUnknown given;
                if (answer == S_FALSE)
                {
                    system.folder = system.currentSelection = system.result = given.As<IShellItem>();
                    system.resultArray = system.selectedArray = given.As<IShellItemArray>();
                }
                system.results[NameOf(getter)] = answer;
                orv::FileDialog* dialog = Dialog(picked, save);
                AttachSystemDialog(dialog, system);
                // Both counts are read once the dialog is attached, so what it holds for the
                // attachment itself is not mistaken for something the getter left behind.
                LONG systemRefs = system.refs;
                long givenRefs = given.refs;

                void* out = kUntouched;
                HRESULT hr = Call(dialog, getter, &out);

                // A save dialog has no IFileOpenDialog to ask for item arrays.
                bool refused = save && GivesArray(getter);
                EXPECT_EQ(hr, refused ? E_NOINTERFACE : answer);
                std::vector<std::string> passedOn;
                if (!refused)
                    passedOn.push_back(NameOf(getter));
                EXPECT_EQ(system.Names(), passedOn);
                bool handedOut = !refused && answer == S_FALSE;
                EXPECT_EQ(out, handedOut ? static_cast<void*>(given.As<IUnknown>()) : nullptr);
                EXPECT_EQ(given.refs, givenRefs + handedOut) << "one new reference for the caller";
                EXPECT_EQ(system.refs, systemRefs) << "every interface asked of it is released";
                // Items and arrays both derive from IUnknown with single inheritance, so one
                // Release through it serves for either.
                if (handedOut)
                    static_cast<IUnknown*>(out)->Release();
                EXPECT_EQ(dialog->Release(), 0u);
                EXPECT_EQ(system.refs, 1);
                // Emptying the system dialog's slots first leaves the test's own reference as the
                // only one that may still be counted.
                system.folder = system.currentSelection = system.result = nullptr;
                system.resultArray = system.selectedArray = nullptr;
                EXPECT_EQ(given.refs, 1);
            }
        }
    }
}

// A null slot is refused before anything else is decided: the code is E_POINTER with or without a
// system dialog, and an attached one is not asked. A folder and a result are stored, so for those
// getters the refusal cannot come from having nothing to answer.
TEST_F(Results, NullOutPointer)
{
    for (bool withSystem : {false, true})
    {
        for (Getter getter : kAllGetters)
        {
            SCOPED_TRACE(std::string(NameOf(getter)) + (withSystem ? " with a system dialog" : ""));
            orvtest::RecordingDialog system(false);
            orv::FileDialog* dialog = Dialog(State().Used().Folder(L"@\\Picked").Results({L"@\\a.txt"}));
            if (withSystem)
                AttachSystemDialog(dialog, system);
            EXPECT_EQ(Call(dialog, getter, nullptr), E_POINTER);
            EXPECT_TRUE(system.calls.empty()) << "nothing is passed on";
            EXPECT_EQ(dialog->Release(), 0u);
        }
    }
}

// GetResult and GetResults log how many results are stored, here 2, and log nothing when a system
// dialog answers. With a null slot GetResult is silent but GetResults still logs. The other three
// write their name in each case, so their line does not tell who answered.
TEST_F(Results, LogLines)
{
    struct Case
    {
        Getter getter;
        std::vector<std::string> alone, withSystem, nullOut;
    } cases[] = {
        {Getter::Folder, {"GetFolder"}, {"GetFolder"}, {"GetFolder"}},
        {Getter::CurrentSelection, {"GetCurrentSelection"}, {"GetCurrentSelection"}, {"GetCurrentSelection"}},
        {Getter::Result, {"GetResult (2)"}, {}, {}},
        {Getter::Results, {"GetResults (2)"}, {}, {"GetResults (2)"}},
        {Getter::SelectedItems, {"GetSelectedItems"}, {"GetSelectedItems"}, {"GetSelectedItems"}},
    };
    orvtest::LogCapture log;
    const State picked = State().Used().Folder(L"@\\Picked").Results({L"@\\a.txt", L"@\\b.txt"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NameOf(c.getter));
        struct Run
        {
            bool withSystem;
            bool nullOut;
            // Refers to a list inside the case, which outlives `runs`, so nothing is copied.
            const std::vector<std::string>& expected;
        } runs[] = {{false, false, c.alone}, {true, false, c.withSystem}, {false, true, c.nullOut}};
        for (const Run& run : runs)
        {
            orvtest::RecordingDialog system(false);
            orv::FileDialog* dialog = Dialog(picked);
            if (run.withSystem)
                AttachSystemDialog(dialog, system);
            // Making the dialog and attaching the system dialog may log too; from here on the
            // lines are the getter's alone.
            log.Clear();
            // Null and not kUntouched, because whatever is in the slot afterwards is released if
            // it is not null, and with a null out pointer the getter cannot touch it.
            void* out = nullptr;
            Call(dialog, c.getter, run.nullOut ? nullptr : &out);
            EXPECT_EQ(log.Lines(), run.expected)
                << "system dialog " << run.withSystem << ", null out " << run.nullOut;
            if (out)
                static_cast<IUnknown*>(out)->Release();
            EXPECT_EQ(dialog->Release(), 0u);
        }
    }
}

} // namespace
