// The fallback against doubles of comdlg32 and its dialog: which class is asked for, the order and
// content of the replayed settings and controls, what is left out, the sink pairing, and what each
// outcome leaves attached to our dialog.
#include "support/fake_comdlg.h"

#include "fallback/system_dialog_link.h"
#include "server/file_dialog.h"
#include "support/closing_sink.h"
#include "support/com_apartment.h"
#include "support/counting_unknown.h"
#include "support/recording_dialog.h"
#include "support/recording_sink.h"
#include "support/registry_sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fallbacktest::fakeComdlg;
using orv::ControlKind;
using orvtest::CountingUnknown;
using orvtest::RecordingDialog;
using orvtest::RecordingSink;
using Calls = std::vector<std::string>;

namespace
{

// Our dialog with a recording system dialog behind the fake comdlg32. Whatever the test hands to the
// dialog must be declared before the rig, so that it outlives the dialog.
struct Rig
{
    // The members are built in declaration order, so the probe can take the system dialog as its
    // argument. The fake comdlg32 is a global shared by the tests: it is reset here, which means a
    // test must set its results and read its calls after making the rig.
    explicit Rig(bool save) : system(save), probe(system), dialog(new orv::FileDialog(save))
    {
        fakeComdlg = {};
        fakeComdlg.made = &probe;
    }
    // Runs before the members are destroyed, so the probe and the system dialog still exist while
    // our dialog lets go of them. A test that releases the dialog itself must set the pointer to
    // null.
    ~Rig()
    {
        if (dialog)
            dialog->Release();
    }
    // A copy would release the same dialog a second time.
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Enters the fallback directly, without FileDialog::Show and its choice of dialog. Passing
    // null for getClassObject stands for a comdlg32 that lacks the export.
    HRESULT Show(HWND owner = nullptr,
                 orv::GetClassObjectFn getClassObject = fallbacktest::FakeGetClassObject)
    {
        // The local is a copy, yet Link() later sees what the call attached, so the parts refer to
        // the dialog's own state.
        orv::DialogParts parts = dialog->Parts();
        return parts.systemDialog.ShowSystemDialogThrough(owner, parts.settings, parts.controls, parts.sinks,
                                                          getClassObject);
    }
    const orv::SystemDialogLink& Link() { return dialog->Parts().systemDialog; }
    // Returns our cookie. The system dialog's cookie for the same sink is found only in the link's
    // pairs.
    DWORD Advise(RecordingSink& sink)
    {
        DWORD cookie = 0;
        EXPECT_EQ(dialog->Advise(sink.Events(), &cookie), S_OK);
        return cookie;
    }

    RecordingDialog system;
    fallbacktest::ProbeDialog probe;
    // Holds the one reference the destructor gives back.
    orv::FileDialog* dialog;
};

// Writes a pointer the way the recorded calls spell it, so that expected strings can be built from
// addresses.
std::string P(const void* p)
{
    return RecordingDialog::Ptr(p);
}

// Lets a counting object pass for any interface a setter takes. The expected calls name the
// address of the object itself, so a replay that handed over another pointer would show.
template <class I> I* As(CountingUnknown& object)
{
    return object.As<I>();
}

TEST(Replay, ASaveDialogGetsEverySettingInOrderThenItsSinksThenShow)
{
    CountingUnknown defaultFolder, folder, top, bottom, root, saveAs, store, list;
    RecordingSink sink;
    Rig rig(true);
    orv::FileDialog* d = rig.dialog;
    const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"All", L"*.*"}};
    const GUID client = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // These are 0x2 and 0x40; the double records options in hexadecimal without a prefix, hence
    // the 42 expected below.
    ASSERT_EQ(d->SetOptions(FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM), S_OK);
    ASSERT_EQ(d->SetFileTypes(2, types), S_OK);
    ASSERT_EQ(d->SetFileTypeIndex(2), S_OK);
    ASSERT_EQ(d->SetTitle(L"title"), S_OK);
    ASSERT_EQ(d->SetOkButtonLabel(L"ok"), S_OK);
    ASSERT_EQ(d->SetFileNameLabel(L"name label"), S_OK);
    ASSERT_EQ(d->SetDefaultExtension(L".txt"), S_OK);
    ASSERT_EQ(d->SetClientGuid(client), S_OK);
    ASSERT_EQ(d->SetDefaultFolder(As<IShellItem>(defaultFolder)), S_OK);
    ASSERT_EQ(d->SetFolder(As<IShellItem>(folder)), S_OK);
    ASSERT_EQ(d->SetFileName(L"draft.txt"), S_OK);
    // The two places differ in their position, and FDAP_TOP is 1 while FDAP_BOTTOM is 0, so a lost
    // or swapped position would show in the recorded calls.
    ASSERT_EQ(d->AddPlace(As<IShellItem>(top), FDAP_TOP), S_OK);
    ASSERT_EQ(d->AddPlace(As<IShellItem>(bottom), FDAP_BOTTOM), S_OK);
    ASSERT_EQ(d->SetCancelButtonLabel(L"cancel"), S_OK);
    ASSERT_EQ(d->SetNavigationRoot(As<IShellItem>(root)), S_OK);
    ASSERT_EQ(d->SetSaveAsItem(As<IShellItem>(saveAs)), S_OK);
    ASSERT_EQ(d->SetProperties(As<IPropertyStore>(store)), S_OK);
    ASSERT_EQ(d->SetCollectedProperties(As<IPropertyDescriptionList>(list), TRUE), S_OK);
    ASSERT_EQ(d->AddCheckButton(5, L"check", TRUE), S_OK);
    // Advised last here, and registered with the system dialog after the settings and controls but
    // before its Show.
    rig.Advise(sink);
    HWND owner = reinterpret_cast<HWND>(0x1234);

    EXPECT_EQ(rig.Show(owner), S_OK);
    // A save dialog must ask for the save class. The object is created without an outer unknown
    // and first asked for as IFileDialog.
    EXPECT_EQ(fakeComdlg.calls,
              (Calls{"DllGetClassObject(save,IClassFactory)", "CreateInstance(null,IFileDialog)"}));
    // The class factory is needed for the one CreateInstance only and is released by the time Show
    // returns.
    EXPECT_EQ(fakeComdlg.factoryRefs, 0);
    // The whole list is compared, so a missing, extra or moved call fails the test. The order
    // matters to the receiver too: the file type index 2 has a meaning only once the two types are
    // there.
    EXPECT_EQ(rig.system.calls, (Calls{
                                    "SetOptions(42)",
                                    "SetFileTypes(2,\"Text\":\"*.txt\",\"All\":\"*.*\")",
                                    "SetFileTypeIndex(2)",
                                    "SetTitle(\"title\")",
                                    "SetOkButtonLabel(\"ok\")",
                                    "SetFileNameLabel(\"name label\")",
                                    "SetDefaultExtension(\".txt\")",
                                    "SetClientGuid(\"{12345678-9ABC-DEF0-0102-030405060708}\")",
                                    "SetDefaultFolder(" + P(&defaultFolder) + ")",
                                    "SetFolder(" + P(&folder) + ")",
                                    "SetFileName(\"draft.txt\")",
                                    "AddPlace(" + P(&top) + ",1)",
                                    "AddPlace(" + P(&bottom) + ",0)",
                                    "SetCancelButtonLabel(\"cancel\")",
                                    "SetNavigationRoot(" + P(&root) + ")",
                                    "SetSaveAsItem(" + P(&saveAs) + ")",
                                    "SetProperties(" + P(&store) + ")",
                                    "SetCollectedProperties(" + P(&list) + ",1)",
                                    "AddCheckButton(5,\"check\",1)",
                                    "Advise(" + P(sink.Events()) + ")",
                                    "Show(" + P(owner) + ")",
                                }));
}

TEST(Replay, StepsOfInterfacesTheSystemDialogRefusesAreLeftOut)
{
    CountingUnknown root, saveAs, store, list;
    Rig rig(false);
    // Without IFileDialog2 there is no cancel label and no navigation root; without
    // IFileDialogCustomize there are no controls. The save item and the properties need
    // IFileSaveDialog, which an open dialog does not give.
    rig.system.answersDialog2 = false;
    rig.system.answersCustomize = false;
    orv::FileDialog* d = rig.dialog;
    // An open dialog hands out no IFileSaveDialog, so these are set behind its back.
    ASSERT_EQ(d->SetSaveAsItem(As<IShellItem>(saveAs)), S_OK);
    ASSERT_EQ(d->SetProperties(As<IPropertyStore>(store)), S_OK);
    ASSERT_EQ(d->SetCollectedProperties(As<IPropertyDescriptionList>(list), FALSE), S_OK);
    ASSERT_EQ(d->SetCancelButtonLabel(L"cancel"), S_OK);
    ASSERT_EQ(d->SetNavigationRoot(As<IShellItem>(root)), S_OK);
    ASSERT_EQ(d->AddCheckButton(5, L"check", TRUE), S_OK);

    EXPECT_EQ(rig.Show(), S_OK);
    EXPECT_EQ(fakeComdlg.calls,
              (Calls{"DllGetClassObject(open,IClassFactory)", "CreateInstance(null,IFileDialog)"}));
    // The settings are skipped without failing the Show. 1808 is the hexadecimal sum of
    // FOS_FILEMUSTEXIST 0x1000, FOS_PATHMUSTEXIST 0x800 and FOS_NOCHANGEDIR 0x8, the options of an
    // open dialog the host left alone.
    EXPECT_EQ(rig.system.calls, (Calls{"SetOptions(1808)", "Show(null)"}));
    // Each refused query held nothing: only our dialog's reference and the test's are left.
    EXPECT_EQ(rig.system.refs, 1);
    // The probe is the object our dialog holds, so its count is 2 while the dialog is attached.
    EXPECT_EQ(rig.probe.refs, 2);
}

TEST(Replay, EmptyTextsAndListsAreNotReplayed)
{
    Rig rig(true);
    orv::FileDialog* d = rig.dialog;
    // The six setters share one signature, which lets a list of member pointers run them all. Each
    // succeeds with an empty text, so what is left out is decided by the replay, not by a refusal
    // here.
    for (auto set : {&orv::FileDialog::SetTitle, &orv::FileDialog::SetOkButtonLabel,
                     &orv::FileDialog::SetFileNameLabel, &orv::FileDialog::SetDefaultExtension,
                     &orv::FileDialog::SetFileName, &orv::FileDialog::SetCancelButtonLabel})
        ASSERT_EQ((d->*set)(L""), S_OK);
    // Without file types the index is stored as given, and still not replayed.
    ASSERT_EQ(d->SetFileTypeIndex(3), S_OK);

    EXPECT_EQ(rig.Show(), S_OK);
    // The options are replayed even when the host set none. 880a is 0x8000 FOS_NOREADONLYRETURN,
    // 0x800 FOS_PATHMUSTEXIST, 0x8 FOS_NOCHANGEDIR and 0x2 FOS_OVERWRITEPROMPT, the defaults of a
    // save dialog.
    EXPECT_EQ(rig.system.calls, (Calls{"SetOptions(880a)", "Show(null)"}));
}

TEST(Replay, ControlsKeepTheirGroupsItemsSelectionStateAndProminence)
{
    Rig rig(false);
    IFileDialogCustomize* c = rig.dialog;
    ASSERT_EQ(c->StartVisualGroup(1, L"first"), S_OK);
    // A state of 5 is neither TRUE nor FALSE; it must arrive as 5 and not be reduced to 1.
    ASSERT_EQ(c->AddCheckButton(2, L"check", 5), S_OK);
    ASSERT_EQ(c->AddComboBox(3), S_OK);
    ASSERT_EQ(c->AddControlItem(3, 30, L"a"), S_OK);
    ASSERT_EQ(c->AddControlItem(3, 31, L"b"), S_OK);
    // CDCS_VISIBLE alone is 2, so the item is shown but disabled. Item 30 keeps its initial state,
    // and no state call is expected for it.
    ASSERT_EQ(c->SetControlItemState(3, 31, CDCS_VISIBLE), S_OK);
    ASSERT_EQ(c->EndVisualGroup(), S_OK);
    // A group right after a group.
    ASSERT_EQ(c->StartVisualGroup(4, L"second"), S_OK);
    ASSERT_EQ(c->AddPushButton(5, L"push"), S_OK);
    ASSERT_EQ(c->EndVisualGroup(), S_OK);
    ASSERT_EQ(c->AddRadioButtonList(6), S_OK);
    ASSERT_EQ(c->AddControlItem(6, 60, L"x"), S_OK);
    ASSERT_EQ(c->AddControlItem(6, 61, L"y"), S_OK);
    ASSERT_EQ(c->SetSelectedControlItem(6, 61), S_OK);
    // CDCS_ENABLED alone is 1, which hides the list. Its call comes after the items and the
    // selection, and the controls left in their initial state get none.
    ASSERT_EQ(c->SetControlState(6, CDCS_ENABLED), S_OK);
    ASSERT_EQ(c->AddEditBox(7, L"typed"), S_OK);
    ASSERT_EQ(c->AddText(8, L"text"), S_OK);
    ASSERT_EQ(c->AddSeparator(9), S_OK);
    ASSERT_EQ(c->AddMenu(10, L"menu"), S_OK);
    ASSERT_EQ(c->AddControlItem(10, 100, L"m"), S_OK);
    // Prominence is replayed once the menu and its item exist, before the next control is added.
    ASSERT_EQ(c->MakeProminent(10), S_OK);
    ASSERT_EQ(c->EnableOpenDropDown(11), S_OK);
    ASSERT_EQ(c->AddControlItem(11, 110, L"open"), S_OK);
    ASSERT_EQ(c->AddControlItem(11, 111, L"open read-only"), S_OK);
    // Our dialog accepts this selection, but the replay leaves it out: the expected calls hold no
    // SetSelectedControlItem for control 11, unlike those for 6 and 13.
    ASSERT_EQ(c->SetSelectedControlItem(11, 111), S_OK);
    // Left open at the end.
    ASSERT_EQ(c->StartVisualGroup(12, L"last"), S_OK);
    ASSERT_EQ(c->AddComboBox(13), S_OK);
    ASSERT_EQ(c->AddControlItem(13, 130, L"only"), S_OK);
    ASSERT_EQ(c->SetSelectedControlItem(13, 130), S_OK);

    EXPECT_EQ(rig.Show(), S_OK);
    // Each control is followed by its own items and states before the next one starts, and a group
    // is closed before the next opens. The host never ended group 12, so the replay supplies its
    // EndVisualGroup before Show.
    EXPECT_EQ(rig.system.calls, (Calls{
                                    "SetOptions(1808)",
                                    "StartVisualGroup(1,\"first\")",
                                    "AddCheckButton(2,\"check\",5)",
                                    "AddComboBox(3)",
                                    "AddControlItem(3,30,\"a\")",
                                    "AddControlItem(3,31,\"b\")",
                                    "SetControlItemState(3,31,2)",
                                    "EndVisualGroup()",
                                    "StartVisualGroup(4,\"second\")",
                                    "AddPushButton(5,\"push\")",
                                    "EndVisualGroup()",
                                    "AddRadioButtonList(6)",
                                    "AddControlItem(6,60,\"x\")",
                                    "AddControlItem(6,61,\"y\")",
                                    "SetSelectedControlItem(6,61)",
                                    "SetControlState(6,1)",
                                    "AddEditBox(7,\"typed\")",
                                    "AddText(8,\"text\")",
                                    "AddSeparator(9)",
                                    "AddMenu(10,\"menu\")",
                                    "AddControlItem(10,100,\"m\")",
                                    "MakeProminent(10)",
                                    "EnableOpenDropDown(11)",
                                    "AddControlItem(11,110,\"open\")",
                                    "AddControlItem(11,111,\"open read-only\")",
                                    "StartVisualGroup(12,\"last\")",
                                    "AddComboBox(13)",
                                    "AddControlItem(13,130,\"only\")",
                                    "SetSelectedControlItem(13,130)",
                                    "EndVisualGroup()",
                                    "Show(null)",
                                }));
}

// The Add calls of these kinds carry no label, so one the host set comes after them; the others are
// added with the label the record holds now.
TEST(Replay, LabelsOfEveryKindSurvive)
{
    struct Case
    {
        ControlKind kind;
        // The calls expected when the label is "named"; the unlabelled variant is derived from
        // them below.
        Calls added;
    };
    const Case cases[] = {
        {ControlKind::ComboBox, {"AddComboBox(1)", "SetControlLabel(1,\"named\")"}},
        {ControlKind::RadioButtonList, {"AddRadioButtonList(1)", "SetControlLabel(1,\"named\")"}},
        {ControlKind::EditBox, {"AddEditBox(1,\"typed\")", "SetControlLabel(1,\"named\")"}},
        {ControlKind::Separator, {"AddSeparator(1)", "SetControlLabel(1,\"named\")"}},
        {ControlKind::OpenDropDown, {"EnableOpenDropDown(1)", "SetControlLabel(1,\"named\")"}},
        {ControlKind::CheckButton, {"AddCheckButton(1,\"named\",0)"}},
        {ControlKind::PushButton, {"AddPushButton(1,\"named\")"}},
        {ControlKind::Text, {"AddText(1,\"named\")"}},
        {ControlKind::Menu, {"AddMenu(1,\"named\")"}},
        {ControlKind::VisualGroup, {"StartVisualGroup(1,\"named\")", "EndVisualGroup()"}},
    };
    for (const Case& test : cases)
    {
        for (bool labelled : {true, false})
        {
            SCOPED_TRACE(std::to_string(unsigned(test.kind)) + (labelled ? " labelled" : " unlabelled"));
            // The record is filled in directly and handed to ReplayControls, so neither our dialog
            // nor the fake comdlg32 takes part.
            orv::CustomControl control;
            control.id = 1;
            control.kind = test.kind;
            // An edit box has both a text and a label. Giving them different words shows which one
            // lands in AddEditBox and which in SetControlLabel.
            control.text = test.kind == ControlKind::EditBox ? L"typed" : L"";
            control.label = labelled ? L"named" : L"";
            Calls expected = test.added;
            if (!labelled)
            {
                // An empty label adds no call of its own and is passed as empty by the others.
                std::erase(expected, "SetControlLabel(1,\"named\")");
                for (std::string& call : expected)
                {
                    // The search includes the quotes, so 7 characters are replaced:
                    // AddPushButton(1,"named") becomes AddPushButton(1,""). EndVisualGroup() has
                    // no label and stays as it is.
                    if (size_t at = call.find("\"named\""); at != std::string::npos)
                        call.replace(at, 7, "\"\"");
                }
            }
            RecordingDialog system(false);
            // A single record is enough for a group too: the replay closes it at the end of the
            // list.
            orv::ReplayControls({control}, &system);
            EXPECT_EQ(system.calls, expected);
        }
    }
}

TEST(Replay, SinksArePairedWithTheCookiesOfTheirSuccessfulAdvise)
{
    RecordingSink a("a"), b("b"), refused("refused"), d("d");
    Rig rig(false);
    EXPECT_EQ(rig.Advise(a), 1u);
    EXPECT_EQ(rig.Advise(b), 2u);
    EXPECT_EQ(rig.Advise(refused), 3u);
    EXPECT_EQ(rig.Advise(d), 4u);
    // Gone before the Show, so b is neither advised on the system dialog nor paired.
    ASSERT_EQ(rig.dialog->Unadvise(2), S_OK);
    // Set after the rig is made and before Show, since the probe consults it when the sinks are
    // advised.
    rig.probe.refusedSink = refused.Events();
    // Starting at 100 keeps the system dialog's cookies apart from ours, so a pair stored the
    // wrong way round would show.
    rig.system.nextCookie = 100;

    EXPECT_EQ(rig.Show(), S_OK);
    EXPECT_EQ(rig.system.calls,
              (Calls{"SetOptions(1808)", "Advise(" + P(a.Events()) + ")",
                     "Advise(" + P(refused.Events()) + ")", "Advise(" + P(d.Events()) + ")", "Show(null)"}));
    std::vector<std::pair<DWORD, DWORD>> pairs;
    for (const orv::CookiePair& pair : rig.Link().cookiePairs())
        pairs.push_back({pair.own, pair.system});
    // The refused Advise used up 101 in the double, so the fourth sink got 102. Pairing by
    // position or by counting the successes would give 101 instead.
    EXPECT_EQ(pairs, (std::vector<std::pair<DWORD, DWORD>>{{1, 100}, {4, 102}}));

    // Unadvise reaches the system dialog only for a sink it took.
    rig.system.Clear();
    // Our table still holds the refused sink, so this succeeds, but it has no pair and the system
    // dialog hears nothing.
    EXPECT_EQ(rig.dialog->Unadvise(3), S_OK);
    EXPECT_EQ(rig.dialog->Unadvise(4), S_OK);
    EXPECT_EQ(rig.system.calls, (Calls{"Unadvise(102)"}));
}

TEST(Replay, SinksAdvisedWhileTheSystemDialogIsAttachedAreRegisteredWithIt)
{
    RecordingSink first("first"), during("during"), refused("refused"), after("after");
    Rig rig(false);
    rig.Advise(first);
    rig.system.nextCookie = 100;
    Calls seenInShow;
    // The hook runs inside the probe's Show, when the link is attached and the first sink is
    // already paired.
    rig.probe.onShow = [&] {
        // As a sink of the running system dialog would, from inside one of its callbacks.
        rig.system.Clear();
        EXPECT_EQ(rig.Advise(during), 2u);
        rig.probe.refusedSink = refused.Events();
        // Our Advise succeeds with the next cookie even though the system dialog refuses the sink;
        // the refusal only means that no pair is stored.
        EXPECT_EQ(rig.Advise(refused), 3u);
        // Copied before the hook ends, because the recorded calls are cleared again after Show.
        seenInShow = rig.system.calls;
    };
    EXPECT_EQ(rig.Show(), S_OK);
    EXPECT_EQ(seenInShow,
              (Calls{"Advise(" + P(during.Events()) + ")", "Advise(" + P(refused.Events()) + ")"}));
    // Still attached after its Show, until the next Show drops it.
    rig.system.Clear();
    EXPECT_EQ(rig.Advise(after), 4u);
    EXPECT_EQ(rig.system.calls, (Calls{"Advise(" + P(after.Events()) + ")"}));
    std::vector<std::pair<DWORD, DWORD>> pairs;
    for (const orv::CookiePair& pair : rig.Link().cookiePairs())
        pairs.push_back({pair.own, pair.system});
    // The system dialog counted 100, 101, 102 and 103 in the order of the calls. The refused
    // sink's 102 is missing, and so is our cookie 3.
    EXPECT_EQ(pairs, (std::vector<std::pair<DWORD, DWORD>>{{1, 100}, {2, 101}, {4, 103}}));

    rig.system.Clear();
    EXPECT_EQ(rig.dialog->Unadvise(2), S_OK);
    // Succeeds without a call, for want of a pair.
    EXPECT_EQ(rig.dialog->Unadvise(3), S_OK);
    EXPECT_EQ(rig.system.calls, (Calls{"Unadvise(101)"}));
}

TEST(Replay, ADroppedSystemDialogIsUnadvisedOfEverySinkItTook)
{
    // Some system dialogs keep their sinks past their last release; the host's sinks must not stay
    // with one that is dropped, by the next Show or by our destruction.
    for (bool byShow : {false, true})
    {
        SCOPED_TRACE(byShow ? "next Show" : "destruction");
        // Keeps the settings written below away from the real registry. It is declared before the
        // rig and so outlasts the dialog.
        orvtest::RegistrySandbox registry;
        RecordingSink a("a"), b("b");
        Rig rig(false);
        rig.Advise(a);
        rig.Advise(b);
        // Ends the prefix's own dialog, which serves the next Show.
        orvtest::ClosingSink* closer = orvtest::ClosingSink::Create(rig.dialog->Identity());
        DWORD closerCookie = 0;
        rig.dialog->Advise(closer, &closerCookie);
        // Gives up the creator's reference, leaving the sink to the dialog's registration.
        closer->Release();
        rig.system.nextCookie = 100;
        EXPECT_EQ(rig.Show(), S_OK);
        ASSERT_EQ(rig.dialog->Unadvise(1), S_OK);
        // Forgets the replay and the Unadvise(100) just sent, so that the calls compared below
        // come from the drop alone.
        rig.system.Clear();
        if (byShow)
        {
            orvtest::RegistrySandbox::SetDword(orvtest::kSettingsKey, L"Disabled", 1);
            // Goes through the dialog's own Show, not the rig's, because it is this path that must
            // drop the attached system dialog first.
            EXPECT_EQ(rig.dialog->Show(nullptr), E_ABORT);
            // Only the probe's absence is checked, not that the link is empty.
            EXPECT_NE(rig.Link().Attached(), &rig.probe);
        }
        else
        {
            rig.dialog->Release();
            // Keeps the rig's destructor from releasing the dialog a second time.
            rig.dialog = nullptr;
        }
        // b's pair, and a's again: Unadvise keeps the pairs, and a repeated Unadvise is harmless.
        EXPECT_EQ(rig.system.calls, (Calls{"Unadvise(100)", "Unadvise(101)", "Unadvise(102)"}));
        // The link's reference is gone and the rig's own remains.
        EXPECT_EQ(rig.probe.refs, 1);
    }
}

TEST(Replay, TheSystemDialogIsAttachedAndLiveWhenItsShowRuns)
{
    RecordingSink sink;
    Rig rig(false);
    rig.Advise(sink);
    ASSERT_EQ(rig.dialog->AddCheckButton(5, L"check", FALSE), S_OK);
    // These start with values the expectations reject, so the test also fails if the hook never
    // runs.
    bool live = false;
    bool attached = false;
    size_t pairs = 0;
    Calls forwarded;
    // The state is read inside Show and checked after it, because the link stays attached
    // afterwards and a later look could not tell when that began.
    rig.probe.onShow = [&] {
        live = rig.Link().Live();
        attached = rig.Link().Attached() == &rig.probe;
        pairs = rig.Link().cookiePairs().size();
        // A host's change from inside a sink reaches the running dialog.
        rig.system.Clear();
        // The change is made on our dialog, and the single recorded call shows it was passed on to
        // the running one.
        EXPECT_EQ(rig.dialog->SetCheckButtonState(5, TRUE), S_OK);
        forwarded = rig.system.calls;
    };

    EXPECT_EQ(rig.Show(), S_OK);
    EXPECT_TRUE(live);
    EXPECT_TRUE(attached);
    EXPECT_EQ(pairs, 1u);
    EXPECT_EQ(forwarded, (Calls{"SetCheckButtonState(5,1)"}));
}

TEST(Replay, ShowsResultIsReturnedUnchangedAndTheSystemDialogStaysAttached)
{
    // Success, a success code other than S_OK, two forms of cancelling and a plain error: none may
    // be translated or cause the system dialog to be dropped.
    for (HRESULT shown : {S_OK, S_FALSE, E_ABORT, HRESULT_FROM_WIN32(ERROR_CANCELLED), E_INVALIDARG})
    {
        SCOPED_TRACE(shown);
        Rig rig(true);
        rig.system.results["Show"] = shown;
        EXPECT_EQ(rig.Show(), shown);
        EXPECT_EQ(rig.Link().Attached(), &rig.probe);
        EXPECT_TRUE(rig.Link().Live());
        EXPECT_EQ(rig.probe.refs, 2);
        // The host's getters are answered by it.
        FILEOPENDIALOGOPTIONS options = 0;
        EXPECT_EQ(rig.dialog->GetOptions(&options), S_OK);
        // Compared with the double's own field, so the answer must have come from the attached
        // dialog.
        EXPECT_EQ(options, rig.system.options);
    }
}

TEST(Replay, AFailureToMakeTheSystemDialogIsReturnedAndLeavesNoneAttached)
{
    struct Case
    {
        // The row's name, then what each step of the creation returns; noExport passes a null
        // function, so neither result is reached.
        const char* name;
        HRESULT getResult;
        HRESULT createResult;
        bool noExport;
    };
    const Case cases[] = {
        {"no DllGetClassObject", S_OK, S_OK, true},
        {"DllGetClassObject fails", CLASS_E_CLASSNOTAVAILABLE, S_OK, false},
        {"CreateInstance fails", S_OK, E_OUTOFMEMORY, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        RecordingSink sink;
        Rig rig(false);
        rig.Advise(sink);
        // Set after the rig, whose constructor resets the fake.
        fakeComdlg.getResult = test.getResult;
        fakeComdlg.createResult = test.createResult;
        // The first step that fails decides the result: E_FAIL without the export, then the error
        // of DllGetClassObject, and the error of CreateInstance only if the factory was obtained.
        HRESULT expected = test.noExport            ? E_FAIL
                           : FAILED(test.getResult) ? test.getResult
                                                    : test.createResult;

        EXPECT_EQ(rig.Show(nullptr, test.noExport ? nullptr : fallbacktest::FakeGetClassObject), expected);
        EXPECT_FALSE(rig.Link().Attached());
        EXPECT_FALSE(rig.Link().Live());
        // The sink was advised on our dialog, but with no system dialog made there is nothing to
        // pair it with, and no setting may have been replayed either.
        EXPECT_TRUE(rig.Link().cookiePairs().empty());
        EXPECT_TRUE(rig.system.calls.empty());
        EXPECT_EQ(rig.probe.refs, 1);
        // Matters most in the row where CreateInstance fails: the factory was obtained there and
        // must be released on the error path as well.
        EXPECT_EQ(fakeComdlg.factoryRefs, 0);
        // Our dialog answers for itself again.
        FILEOPENDIALOGOPTIONS options = 0;
        EXPECT_EQ(rig.dialog->GetOptions(&options), S_OK);
        EXPECT_EQ(options, orv::kOpenDefaultOptions);
    }
}

} // namespace
