// The dialog's settings: what each setter stores, passes on to an attached system dialog and sends to
// a running picker, and what the getters answer in each state.
#include "server/file_dialog.h"
#include "base/log.h"
#include "folders/client_key.h"
#include "support/counting_unknown.h"
#include "support/fake_item.h"
#include "support/picker_pipe.h"
#include "support/log_lines.h"
#include "support/recording_dialog.h"
#include "support/registry_sandbox.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using orv::FileDialog;
using orv::PickerMessage;
using orvtest::CountingUnknown;
using orvtest::RecordingDialog;

namespace
{

// Gives the live settings, not a copy, so a reference kept over several calls shows what each
// later call stored.
const orv::DialogSettings& SettingsOf(FileDialog* dialog)
{
    return dialog->Parts().settings;
}

// Attached as a system dialog that has not been shown: the calls reach it, none is replayed.
void Attach(FileDialog* dialog, RecordingDialog& system)
{
    dialog->Parts().systemDialog.AttachForTesting(system.AsDialog(), false);
}

void Detach(FileDialog* dialog)
{
    // Needed where a double goes out of scope before the dialog does, which would otherwise still
    // hold it.
    dialog->Parts().systemDialog.AttachForTesting(nullptr, false);
}

class Settings : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // The variable is changed before the reset, here and in TearDown, so that the reset log
        // starts from the new path.
        SetEnvironmentVariableW(L"ORVPICK_LOG", logDir.File(L"log.txt").c_str());
        orv::ResetLogForTesting();
    }
    void TearDown() override
    {
        // Both pointers must be live here, so a test that releases one has to put a new dialog in
        // its place. The dialogs go before CoUninitialize because they may still hold COM objects.
        open->Release();
        save->Release();
        SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
        orv::ResetLogForTesting();
        CoUninitialize();
    }
    std::string Log() { return orvtest::LogTextOf(logDir.File(L"log.txt")); }

    orvtest::TempDir logDir;
    // Outlive the dialogs, which TearDown releases with whatever double is still attached.
    RecordingDialog openSystem{false};
    RecordingDialog saveSystem{true};
    // Each dialog starts with one reference, the fixture's. They are made with the fixture object,
    // before SetUp initializes COM.
    FileDialog* open = new FileDialog(false);
    FileDialog* save = new FileDialog(true);
};

struct TextSetter
{
    const char* name;
    const char* verb;
    std::function<HRESULT(FileDialog&, LPCWSTR)> call;
    // The getter as a pointer to member, called as (settings.*stored)(), so that one loop can
    // check each setter against its own field.
    const std::wstring& (orv::DialogSettings::*stored)() const noexcept;
};

const TextSetter kTextSetters[] = {
    {"SetFileName", "filename", [](FileDialog& d, LPCWSTR t) { return d.SetFileName(t); },
     &orv::DialogSettings::fileName},
    {"SetTitle", "title", [](FileDialog& d, LPCWSTR t) { return d.SetTitle(t); },
     &orv::DialogSettings::title},
    {"SetOkButtonLabel", "ok", [](FileDialog& d, LPCWSTR t) { return d.SetOkButtonLabel(t); },
     &orv::DialogSettings::okLabel},
    {"SetFileNameLabel", "namelabel", [](FileDialog& d, LPCWSTR t) { return d.SetFileNameLabel(t); },
     &orv::DialogSettings::fileNameLabel},
    {"SetDefaultExtension", "defext", [](FileDialog& d, LPCWSTR t) { return d.SetDefaultExtension(t); },
     &orv::DialogSettings::defaultExtension},
    {"SetCancelButtonLabel", "cancel", [](FileDialog& d, LPCWSTR t) { return d.SetCancelButtonLabel(t); },
     &orv::DialogSettings::cancelLabel},
};

TEST_F(Settings, TextSettersStorePassOnAndSend)
{
    for (const TextSetter& setter : kTextSetters)
    {
        RecordingDialog& system = saveSystem;
        system.Clear();
        Attach(save, system);
        orvtest::PickerPipe pipe;

        // Outside a run nothing is sent.
        EXPECT_EQ(setter.call(*save, L"first"), S_OK) << setter.name;
        EXPECT_EQ((SettingsOf(save).*setter.stored)(), L"first") << setter.name;
        EXPECT_TRUE(pipe.Received().empty()) << setter.name;

        pipe.Attach(*save);
        EXPECT_EQ(setter.call(*save, L"a\tb\u00e9"), S_OK) << setter.name;
        EXPECT_EQ(setter.call(*save, nullptr), S_OK) << setter.name;
        pipe.Detach(*save);
        EXPECT_EQ((SettingsOf(save).*setter.stored)(), L"") << setter.name << ": null is stored as empty";

        EXPECT_EQ(system.calls, (std::vector<std::string>{std::string(setter.name) + "(\"first\")",
                                                          std::string(setter.name) + "(\"a\tb?\")",
                                                          std::string(setter.name) + "(null)"}))
            << "the host's very pointers are passed on, null included";
        EXPECT_EQ(pipe.Received(),
                  (std::vector<PickerMessage>{{setter.verb, "a\tb\xc3\xa9"}, {setter.verb, ""}}))
            << setter.name;
        Detach(save);
    }
}

TEST_F(Settings, SettersStillSucceedWhenTheSystemDialogFails)
{
    RecordingDialog& system = saveSystem;
    // The setters answer for their own storing. What the system dialog returns is dropped, unlike
    // with the getters, whose HRESULT comes from it.
    for (const char* name : {"SetTitle", "SetOptions", "SetFolder", "SetCancelButtonLabel", "SetSaveAsItem"})
        system.results[name] = E_FAIL;
    Attach(save, system);
    EXPECT_EQ(save->SetTitle(L"t"), S_OK);
    EXPECT_EQ(save->SetOptions(0x40), S_OK);
    EXPECT_EQ(save->SetFolder(nullptr), S_OK);
    EXPECT_EQ(save->SetCancelButtonLabel(L"c"), S_OK);
    EXPECT_EQ(save->SetSaveAsItem(nullptr), S_OK);
    EXPECT_EQ(SettingsOf(save).title(), L"t");
    EXPECT_EQ(SettingsOf(save).options(), 0x40u);
    EXPECT_EQ(SettingsOf(save).cancelLabel(), L"c");
}

TEST_F(Settings, OptionsAreStoredUncheckedAndSentInHex)
{
    orvtest::PickerPipe pipe;
    pipe.Attach(*open);
    struct Case
    {
        FILEOPENDIALOGOPTIONS fos;
        // Lower-case hex without prefix or leading zeros, so 0x880A is sent as 880a.
        const char* text;
    } cases[] = {{0x1808, "1808"}, {0, "0"}, {0xFFFFFFFF, "ffffffff"}, {0x880A, "880a"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(open->SetOptions(c.fos), S_OK);
        EXPECT_EQ(SettingsOf(open).options(), c.fos);
        // Received() gives the messages since its last call, as the one message expected in each
        // round shows.
        EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"options", c.text}}));
    }
    pipe.Detach(*open);
}

TEST_F(Settings, FileTypesAreGivenOnce)
{
    const COMDLG_FILTERSPEC specs[] = {{L"Text", L"*.txt"}, {nullptr, L"*.md"}, {L"All", nullptr}};
    EXPECT_EQ(open->SetFileTypes(2, nullptr), E_INVALIDARG);
    EXPECT_EQ(open->SetFileTypes(0, nullptr), S_OK) << "an empty list on an empty list";
    EXPECT_EQ(SettingsOf(open).fileTypeIndex(), 0u);

    RecordingDialog& system = openSystem;
    Attach(open, system);
    EXPECT_EQ(open->SetFileTypes(3, specs), S_OK);
    const orv::DialogSettings& settings = SettingsOf(open);
    ASSERT_EQ(settings.fileTypes().size(), 3u);
    EXPECT_EQ(settings.fileTypes()[1].name, L"");
    EXPECT_EQ(settings.fileTypes()[2].spec, L"");
    EXPECT_EQ(settings.fileTypeIndex(), 1u);
    EXPECT_EQ(system.calls,
              (std::vector<std::string>{"SetFileTypes(3,\"Text\":\"*.txt\",null:\"*.md\",\"All\":null)"}));

    system.Clear();
    EXPECT_EQ(open->SetFileTypes(1, specs), E_UNEXPECTED);
    EXPECT_EQ(open->SetFileTypes(0, nullptr), E_UNEXPECTED);
    EXPECT_EQ(settings.fileTypes().size(), 3u);
    EXPECT_TRUE(system.calls.empty()) << "a refused call is not passed on";
}

TEST_F(Settings, FileTypeIndexIsClampedToTheList)
{
    const COMDLG_FILTERSPEC specs[] = {{L"a", L"*.a"}, {L"b", L"*.b"}, {L"c", L"*.c"}};
    struct Case
    {
        UINT types;
        UINT given;
        // With three types the index is held within 1 to 3: 0 becomes 1 and 7 becomes 3. Without a
        // list there is nothing to clamp to, and 7 stays 7.
        UINT stored;
    } cases[] = {{3, 0, 1}, {3, 7, 3}, {3, 2, 2}, {3, 3, 3}, {0, 7, 7}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        FileDialog* dialog = new FileDialog(false);
        dialog->SetFileTypes(c.types, specs);
        orvtest::PickerPipe pipe;
        pipe.Attach(*dialog);
        EXPECT_EQ(dialog->SetFileTypeIndex(c.given), S_OK);
        pipe.Detach(*dialog);
        UINT index = 99;
        EXPECT_EQ(dialog->GetFileTypeIndex(&index), S_OK);
        EXPECT_EQ(index, c.stored) << c.types << " types, given " << c.given;
        EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"type", std::to_string(c.stored)}}));
        dialog->Release();
    }

    // An index chosen before the list survives it.
    EXPECT_EQ(open->SetFileTypeIndex(2), S_OK);
    EXPECT_EQ(open->SetFileTypes(1, specs), S_OK);
    // Stays 2 although the list has one entry: setting the types fills in the index when it is 0
    // and leaves this one alone.
    EXPECT_EQ(SettingsOf(open).fileTypeIndex(), 2u);
}

TEST_F(Settings, GettersLogFirstAndAreAnsweredByAnAttachedDialog)
{
    // Without a system dialog.
    UINT index = 5;
    FILEOPENDIALOGOPTIONS fos = 0;
    LPWSTR name = nullptr;
    // These three fail, yet the log below has six lines: each getter logs before it looks at its
    // pointer.
    EXPECT_EQ(open->GetFileTypeIndex(nullptr), E_POINTER);
    EXPECT_EQ(open->GetOptions(nullptr), E_POINTER);
    EXPECT_EQ(open->GetFileName(nullptr), E_POINTER);
    EXPECT_EQ(open->GetFileTypeIndex(&index), S_OK);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(open->GetOptions(&fos), S_OK);
    EXPECT_EQ(fos, 0x1808u);
    EXPECT_EQ(open->GetFileName(&name), S_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, L"") << "an empty name is a buffer holding only the terminator";
    CoTaskMemFree(name);
    EXPECT_EQ(Log(), "GetFileTypeIndex\r\nGetOptions\r\nGetFileName\r\n"
                     "GetFileTypeIndex\r\nGetOptions\r\nGetFileName\r\n");

    // With one: its answers and HRESULTs, unchanged. GetFileName asks it even for a null pointer.
    RecordingDialog& system = openSystem;
    // A failure is passed back as it is, and the getter does not fall back on the stored options.
    system.results["GetOptions"] = E_ACCESSDENIED;
    Attach(open, system);
    EXPECT_EQ(open->GetFileTypeIndex(&index), S_OK);
    EXPECT_EQ(index, 42u);
    EXPECT_EQ(open->GetOptions(&fos), E_ACCESSDENIED);
    EXPECT_EQ(open->GetFileName(&name), S_OK);
    EXPECT_STREQ(name, L"system name");
    CoTaskMemFree(name);
    EXPECT_EQ(open->GetFileName(nullptr), S_OK);
    EXPECT_EQ(open->GetFileTypeIndex(nullptr), E_POINTER) << "the null check comes before the system dialog";
    // Four calls reached the double out of five, since GetFileTypeIndex with null stopped first.
    // GetFileName with null is counted, as its S_OK comes from the double.
    EXPECT_EQ(system.Names(),
              (std::vector<std::string>{"GetFileTypeIndex", "GetOptions", "GetFileName", "GetFileName"}));
}

TEST_F(Settings, FileNameReadsBackAsACopy)
{
    open->SetFileName(L"report.txt");
    LPWSTR name = nullptr;
    ASSERT_EQ(open->GetFileName(&name), S_OK);
    EXPECT_STREQ(name, L"report.txt");
    // The caller frees the text with CoTaskMemFree, so it must be a block of its own; the stored
    // string's buffer would be freed under the settings.
    EXPECT_NE(name, SettingsOf(open).fileName().c_str());
    CoTaskMemFree(name);
}

struct ItemSetter
{
    const char* name;
    std::function<HRESULT(FileDialog&, IShellItem*)> call;
    // Gives a plain pointer without adding a reference, so the counts checked in the loop are
    // those of the settings and the test.
    IShellItem* (orv::DialogSettings::*stored)() const noexcept;
};

const ItemSetter kItemSetters[] = {
    {"SetDefaultFolder", [](FileDialog& d, IShellItem* i) { return d.SetDefaultFolder(i); },
     &orv::DialogSettings::defaultFolder},
    {"SetFolder", [](FileDialog& d, IShellItem* i) { return d.SetFolder(i); }, &orv::DialogSettings::folder},
    {"SetSaveAsItem", [](FileDialog& d, IShellItem* i) { return d.SetSaveAsItem(i); },
     &orv::DialogSettings::saveAsItem},
    {"SetNavigationRoot", [](FileDialog& d, IShellItem* i) { return d.SetNavigationRoot(i); },
     &orv::DialogSettings::navigationRoot},
};

TEST_F(Settings, ItemSettersHoldOneReferenceEach)
{
    for (const ItemSetter& setter : kItemSetters)
    {
        orvtest::FakeItem first, second;
        RecordingDialog& system = saveSystem;
        system.Clear();
        FileDialog* dialog = new FileDialog(true);
        Attach(dialog, system);

        EXPECT_EQ(setter.call(*dialog, &first), S_OK);
        EXPECT_EQ(setter.call(*dialog, &first), S_OK) << "the same item twice";
        EXPECT_EQ(first.refs, 2) << setter.name;
        EXPECT_EQ(setter.call(*dialog, &second), S_OK);
        EXPECT_EQ(first.refs, 1) << setter.name;
        EXPECT_EQ((SettingsOf(dialog).*setter.stored)(), &second);
        EXPECT_EQ(setter.call(*dialog, nullptr), S_OK);
        EXPECT_EQ(second.refs, 1) << setter.name << ": null clears";
        EXPECT_EQ((SettingsOf(dialog).*setter.stored)(), nullptr);
        setter.call(*dialog, &second);
        std::string p1 = RecordingDialog::Ptr(&first), p2 = RecordingDialog::Ptr(&second);
        std::string n = setter.name;
        EXPECT_EQ(system.calls,
                  (std::vector<std::string>{n + "(" + p1 + ")", n + "(" + p1 + ")", n + "(" + p2 + ")",
                                            n + "(null)", n + "(" + p2 + ")"}));
        dialog->Release();
        EXPECT_EQ(second.refs, 1) << setter.name << ": released with the dialog";
        EXPECT_EQ(system.refs, 1);
    }
}

TEST_F(Settings, FolderIsSentOnlyWithAPathText)
{
    orvtest::TempDir dir;
    orv::ComPtr<IShellItem> real;
    ASSERT_EQ(SHCreateItemFromParsingName(dir.path().c_str(), nullptr, IID_PPV_ARGS(&real)), S_OK);
    // Accepted by SetFolder like the real folder, but as it yields no path text nothing is sent.
    orvtest::FakeItem virtualFolder;
    orvtest::PickerPipe pipe;
    pipe.Attach(*open);
    EXPECT_EQ(open->SetFolder(real.Get()), S_OK);
    EXPECT_EQ(open->SetFolder(&virtualFolder), S_OK);
    EXPECT_EQ(open->SetFolder(nullptr), S_OK);
    pipe.Detach(*open);
    // After the run: stored, but no message. Of the four calls one reaches the picker.
    EXPECT_EQ(open->SetFolder(real.Get()), S_OK);

    // One UTF-16 unit takes at most three bytes in UTF-8, so a path of MAX_PATH units fits with
    // its terminator.
    char utf8[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, dir.path().c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"folder", utf8}}));
}

TEST_F(Settings, PlacesKeepTheirOrderAndReferences)
{
    orvtest::FakeItem a, b;
    RecordingDialog& system = openSystem;
    Attach(open, system);
    // Refused before it is stored or passed on: three places and three recorded calls remain
    // below.
    EXPECT_EQ(open->AddPlace(nullptr, FDAP_TOP), E_INVALIDARG);
    EXPECT_EQ(open->AddPlace(&a, FDAP_TOP), S_OK);
    EXPECT_EQ(open->AddPlace(&b, FDAP_BOTTOM), S_OK);
    EXPECT_EQ(open->AddPlace(&a, FDAP_BOTTOM), S_OK);
    const std::vector<orv::Place>& places = SettingsOf(open).places();
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1].item.Get(), &b);
    EXPECT_EQ(places[2].fdap, FDAP_BOTTOM);
    // The same item may be added twice and is held once for each place: 1 for the test and 2 for
    // the places.
    EXPECT_EQ(a.refs, 3);
    EXPECT_EQ(system.calls.size(), 3u);
    EXPECT_EQ(system.calls[0], "AddPlace(" + RecordingDialog::Ptr(&a) + ",1)");
    Detach(open);
    open->Release();
    // TearDown releases open, so it needs a live dialog again. Releasing the first one here, while
    // a and b are in scope, lets the counts be checked.
    open = new FileDialog(false);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);
}

// What a setter the picker takes no live update for does while a Show is in progress: the settings
// that may not change once a dialog is displayed are refused, and those that only set up a Show are
// stored and passed on as ever, for the next Show.
struct SetterDuringShow
{
    const char* name;
    // True for the settings refused with E_UNEXPECTED, both in the picker's run and in the system
    // dialog's Show. The others return S_OK in each state.
    bool refusedDuringShow;
    std::function<HRESULT(FileDialog&, IShellItem*)> call;
    // The call left its mark on the settings.
    std::function<bool(const orv::DialogSettings&)> changed;
};

const COMDLG_FILTERSPEC kOneType[] = {{L"Text", L"*.txt"}};
const GUID kSomeClient = {0x0BADF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// The check on SetFileTypes also looks at the index because a first list moves it from 0 to 1; a
// refused call must leave both as they were.
const SetterDuringShow kSettersDuringShow[] = {
    {"SetFileTypes", true, [](FileDialog& d, IShellItem*) { return d.SetFileTypes(1, kOneType); },
     [](const orv::DialogSettings& s) { return !s.fileTypes().empty() || s.fileTypeIndex() != 0; }},
    {"SetClientGuid", true, [](FileDialog& d, IShellItem*) { return d.SetClientGuid(kSomeClient); },
     [](const orv::DialogSettings& s) { return s.clientGuid() != nullptr; }},
    {"AddPlace", false, [](FileDialog& d, IShellItem* i) { return d.AddPlace(i, FDAP_TOP); },
     [](const orv::DialogSettings& s) { return !s.places().empty(); }},
    {"SetNavigationRoot", false, [](FileDialog& d, IShellItem* i) { return d.SetNavigationRoot(i); },
     [](const orv::DialogSettings& s) { return s.navigationRoot() != nullptr; }},
    {"SetSaveAsItem", false, [](FileDialog& d, IShellItem* i) { return d.SetSaveAsItem(i); },
     [](const orv::DialogSettings& s) { return s.saveAsItem() != nullptr; }},
    {"SetDefaultFolder", false, [](FileDialog& d, IShellItem* i) { return d.SetDefaultFolder(i); },
     [](const orv::DialogSettings& s) { return s.defaultFolder() != nullptr; }},
};

TEST_F(Settings, SettersThatCannotChangeDuringAShowAreRefusedTheRestKeptForTheNext)
{
    enum class During
    {
        NoShow,
        PickerRun,
        SystemDialogShow
    };
    const struct
    {
        const char* what;
        During during;
    } states[] = {{"outside a Show, a system dialog still attached", During::NoShow},
                  {"during the picker's run", During::PickerRun},
                  {"during the system dialog's Show", During::SystemDialogShow}};
    for (const SetterDuringShow& setter : kSettersDuringShow)
    {
        for (const auto& state : states)
        {
            SCOPED_TRACE(std::string(setter.name) + " " + state.what);
            RecordingDialog system(true);
            orvtest::FakeItem item;
            orvtest::PickerPipe pipe;
            FileDialog* dialog = new FileDialog(true);
            {
                std::optional<orv::RunSlot::ShowScope> show;
                if (state.during == During::PickerRun)
                    pipe.Attach(*dialog);
                else
                    dialog->Parts().systemDialog.AttachForTesting(system.AsDialog(),
                                                                  state.during == During::SystemDialogShow);
                if (state.during == During::SystemDialogShow)
                    show.emplace(dialog->Parts().runSlot);

                const bool refused = setter.refusedDuringShow && state.during != During::NoShow;
                EXPECT_EQ(setter.call(*dialog, &item), refused ? E_UNEXPECTED : S_OK);
                EXPECT_EQ(setter.changed(SettingsOf(dialog)), !refused);
                EXPECT_EQ(system.Names(), state.during == During::PickerRun || refused
                                              ? std::vector<std::string>{}
                                              : std::vector<std::string>{setter.name});
                if (state.during == During::PickerRun)
                    pipe.Detach(*dialog);
            }
            EXPECT_TRUE(pipe.Received().empty()) << "the picker has no message for it";
            dialog->Release();
            EXPECT_EQ(item.refs, 1);
        }
    }
}

TEST_F(Settings, CloseNeedsARunOrASystemDialog)
{
    EXPECT_EQ(open->Close(E_ABORT), E_UNEXPECTED);

    orvtest::PickerPipe pipe;
    pipe.Attach(*open);
    // In a run Close notes the request and its result in the live state, from where the test reads
    // both.
    EXPECT_EQ(open->Close(E_ABORT), S_OK);
    EXPECT_TRUE(pipe.live().closing());
    EXPECT_EQ(pipe.live().closeResult(), E_ABORT);
    pipe.Detach(*open);

    // An attached system dialog answers first, even beside a run.
    RecordingDialog& system = saveSystem;
    // S_FALSE is no failure, but differs from the S_OK a run would give, so the answer can be told
    // apart.
    system.results["Close"] = S_FALSE;
    Attach(save, system);
    pipe.Attach(*save);
    EXPECT_EQ(save->Close(E_FAIL), S_FALSE);
    EXPECT_EQ(system.calls, (std::vector<std::string>{"Close(80004005)"}));
    EXPECT_FALSE(pipe.live().closing());
    pipe.Detach(*save);
}

TEST_F(Settings, ClientGuidIsStoredAndPassedOn)
{
    const GUID guid = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    RecordingDialog& system = openSystem;
    Attach(open, system);
    EXPECT_EQ(open->SetClientGuid(guid), S_OK);
    ASSERT_NE(SettingsOf(open).clientGuid(), nullptr);
    EXPECT_TRUE(IsEqualGUID(*SettingsOf(open).clientGuid(), guid));
    EXPECT_EQ(system.calls,
              (std::vector<std::string>{"SetClientGuid(\"{01234567-89AB-CDEF-0102-030405060708}\")"}));

    // A host passing a null GUID pointer is refused instead of crashing.
    const GUID* none = nullptr;
    EXPECT_EQ(save->SetClientGuid(*none), E_INVALIDARG);
    EXPECT_EQ(SettingsOf(save).clientGuid(), nullptr);
}

TEST_F(Settings, ClearClientDataForgetsOnlyThisClient)
{
    orvtest::RegistrySandbox registry;
    const wchar_t* folders = L"Software\\orv\\FilePicker\\Folders";
    EXPECT_EQ(open->ClearClientData(), S_OK) << "no Folders key yet";

    open->SetClientGuid({0x11111111, 0, 0, {0}});
    // ClientKey works from the settings, so it is asked after the GUID is set; the value has to be
    // stored under the name that ClearClientData will remove.
    std::wstring mine = orv::ClientKey(SettingsOf(open));
    orvtest::RegistrySandbox::SetText(folders, mine.c_str(), L"C:\\Mine");
    orvtest::RegistrySandbox::SetText(folders, L"other.exe", L"C:\\Other");
    RecordingDialog& system = openSystem;
    Attach(open, system);
    EXPECT_EQ(open->ClearClientData(), S_OK);
    // Attached after the GUID was set, the double sees this one call; the stored folder is cleared
    // all the same.
    EXPECT_EQ(system.calls, (std::vector<std::string>{"ClearClientData()"}));

    wchar_t value[64];
    DWORD bytes = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, folders, mine.c_str(), RRF_RT_REG_SZ, nullptr, value, &bytes),
              ERROR_FILE_NOT_FOUND);
    // RegGetValueW reads the buffer size from bytes and writes a size back, so it is set again
    // before each call.
    bytes = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, folders, L"other.exe", RRF_RT_REG_SZ, nullptr, value, &bytes),
              ERROR_SUCCESS);
    EXPECT_NE(SettingsOf(open).clientGuid(), nullptr) << "the GUID itself stays";
}

TEST_F(Settings, FilterIsAcceptedAndIgnored)
{
    RecordingDialog& system = openSystem;
    Attach(open, system);
    CountingUnknown filter;
    EXPECT_EQ(open->SetFilter(filter.As<IShellItemFilter>()), S_OK);
    EXPECT_EQ(open->SetFilter(nullptr), S_OK);
    EXPECT_TRUE(system.calls.empty());
    EXPECT_EQ(filter.refs, 1) << "no reference kept";
}

TEST_F(Settings, SaveDialogPropertiesPassOnOnlyThroughTheSaveInterface)
{
    orvtest::RecordingStore store;
    CountingUnknown list;
    EXPECT_EQ(save->GetProperties(nullptr), E_POINTER);
    IPropertyStore* out = reinterpret_cast<IPropertyStore*>(0x1234);
    EXPECT_EQ(save->GetProperties(&out), E_UNEXPECTED);
    EXPECT_EQ(out, nullptr);

    // An attached dialog without the save interface is skipped for all of them.
    RecordingDialog openSystem(false);
    Attach(save, openSystem);
    EXPECT_EQ(save->SetProperties(&store), S_OK);
    EXPECT_EQ(save->SetCollectedProperties(list.As<IPropertyDescriptionList>(), TRUE), S_OK);
    EXPECT_EQ(save->GetProperties(&out), S_OK);
    EXPECT_EQ(out, &store);
    out->Release();
    EXPECT_TRUE(openSystem.calls.empty());
    EXPECT_EQ(SettingsOf(save).appendDefault(), TRUE);
    EXPECT_EQ(store.refs, 2);

    RecordingDialog saveSystem(true);
    orvtest::RecordingStore systemStore;
    saveSystem.propertyStore = &systemStore;
    Attach(save, saveSystem);
    EXPECT_EQ(save->SetCollectedProperties(nullptr, FALSE), S_OK);
    EXPECT_EQ(save->GetProperties(&out), S_OK);
    EXPECT_EQ(out, &systemStore);
    out->Release();
    EXPECT_EQ(saveSystem.calls,
              (std::vector<std::string>{"SetCollectedProperties(null,0)",
                                        "GetProperties(" + RecordingDialog::Ptr(&out) + ")"}));
    saveSystem.propertyStore.Reset();
    Detach(save);
    EXPECT_EQ(list.refs, 1) << "replaced by null";
}

TEST_F(Settings, ApplyPropertiesCopiesEveryValueAndCommits)
{
    IPropertyStore* source = nullptr;
    ASSERT_EQ(PSCreateMemoryPropertyStore(IID_PPV_ARGS(&source)), S_OK);
    const PROPERTYKEY keys[] = {{{0x11111111, 1, 1, {1}}, 2}, {{0x22222222, 2, 2, {2}}, 3}};
    for (ULONG i = 0; i < 2; ++i)
    {
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_UI4;
        value.ulVal = 10 + i;
        ASSERT_EQ(source->SetValue(keys[i], value), S_OK);
    }

    // The item and the store are both required; the window and the progress sink may be null, as
    // the calls below show.
    EXPECT_EQ(save->ApplyProperties(nullptr, source, nullptr, nullptr), E_INVALIDARG);
    orvtest::FakeItem item;
    EXPECT_EQ(save->ApplyProperties(&item, nullptr, nullptr, nullptr), E_INVALIDARG);

    // Neither a handler nor IShellItem2: the handler's failure.
    item.bindResult = E_ACCESSDENIED;
    EXPECT_EQ(save->ApplyProperties(&item, source, nullptr, nullptr), E_ACCESSDENIED);

    orvtest::RecordingStore target;
    target.commitResult = S_FALSE;
    item.store = &target;
    item.bindResult = S_OK;
    EXPECT_EQ(save->ApplyProperties(&item, source, nullptr, nullptr), S_FALSE) << "Commit's result";
    ASSERT_EQ(target.written.size(), 2u);
    // The value for i = 1 is 10 + 1, so the copies arrive in the order they were set.
    EXPECT_EQ(target.written[1].value, 11u);
    EXPECT_EQ(target.commits, 1);

    // Through IShellItem2 when the handler fails; its failure when that fails too.
    orvtest::FakeItem item2(true);
    orvtest::RecordingStore target2;
    item2.store = &target2;
    item2.storeResult = S_OK;
    EXPECT_EQ(save->ApplyProperties(&item2, source, nullptr, nullptr), S_OK);
    EXPECT_EQ(target2.written.size(), 2u);
    item2.storeResult = STG_E_ACCESSDENIED;
    // When both ways fail, the second failure is returned, whereas the item without IShellItem2
    // gave back the handler's.
    EXPECT_EQ(save->ApplyProperties(&item2, source, nullptr, nullptr), STG_E_ACCESSDENIED);

    // ApplyProperties keeps neither the store nor the item, after success and failure alike.
    EXPECT_EQ(target.refs, 1);
    EXPECT_EQ(target2.refs, 1);
    EXPECT_EQ(item.refs, 1);
    source->Release();
}

} // namespace
