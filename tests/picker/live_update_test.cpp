// Setters called by the host while the picker is open, from its sinks and from its window procedures:
// what reaches the file manager, and when.
#include "base/log.h"
#include "base/user_registry.h"
#include "folders/host_program.h"
#include "text/utf.h"
#include "support/show_fixture.h"
#include "support/fake_item.h"

#include <shlobj.h>

#include <functional>

using orvtest::AfterGo;
using orvtest::kCancelled;
using orvtest::ThenClosed;
using orvtest::WireForm;

namespace
{

std::string Utf8(const std::wstring& text)
{
    return orv::ToUtf8(text);
}

orv::ComPtr<IFileDialog> AsDialog(IUnknown* unknown)
{
    orv::ComPtr<IFileDialog> dialog;
    unknown->QueryInterface(IID_PPV_ARGS(&dialog));
    return dialog;
}

orv::ComPtr<IFileDialog2> AsDialog2(IUnknown* unknown)
{
    orv::ComPtr<IFileDialog2> dialog;
    unknown->QueryInterface(IID_PPV_ARGS(&dialog));
    return dialog;
}

class LiveUpdate : public orvtest::ShowFixture
{
};

TEST_F(LiveUpdate, SetterCalledFromASinkIsSentAtOnce)
{
    orvtest::TempDir dir;
    orv::ComPtr<IShellItem> realFolder;
    ASSERT_EQ(SHCreateItemFromParsingName(dir.path().c_str(), nullptr, IID_PPV_ARGS(&realFolder)), S_OK);
    orvtest::FakeItem virtualFolder; // no path text of any kind
    orvtest::FakeItem oddFolder;
    orv::ComPtr<IShellItem> computer;
    ASSERT_EQ(
        SHGetKnownFolderItem(FOLDERID_ComputerFolder, KF_FLAG_DEFAULT, nullptr, IID_PPV_ARGS(&computer)),
        S_OK);
    const COMDLG_FILTERSPEC threeTypes[] = {{L"Text", L"*.txt"}, {L"Rich", L"*.rtf"}, {L"All", L"*.*"}};

    struct Case
    {
        const char* what;
        std::function<void(IUnknown* dialog)> call;
        std::vector<std::string> sent;
        bool withTypes = false;
        bool withRoot = false;
    } cases[] = {
        {"type above the list is clamped",
         [](IUnknown* d) { AsDialog(d)->SetFileTypeIndex(7); },
         {"type\t3"},
         true},
        {"type 0 is the first", [](IUnknown* d) { AsDialog(d)->SetFileTypeIndex(0); }, {"type\t1"}, true},
        {"type without a list is kept",
         [](IUnknown* d) { AsDialog(d)->SetFileTypeIndex(4000000000u); },
         {"type\t4000000000"}},
        {"options in hex", [](IUnknown* d) { AsDialog(d)->SetOptions(0x880A); }, {"options\t880a"}},
        {"options 0", [](IUnknown* d) { AsDialog(d)->SetOptions(0); }, {"options\t0"}},
        {"folder with a path",
         [&](IUnknown* d) { AsDialog(d)->SetFolder(realFolder.Get()); },
         {WireForm({"folder", Utf8(dir.path())})}},
        {"the computer folder",
         [&](IUnknown* d) { AsDialog(d)->SetFolder(computer.Get()); },
         {"folder\t::thispc"}},
        // The computer folder lies above every root: the file manager, not the library, keeps to it.
        {"the computer folder, with a navigation root",
         [&](IUnknown* d) { AsDialog(d)->SetFolder(computer.Get()); },
         {"folder\t::thispc"},
         false,
         true},
        {"virtual folder without a path", [&](IUnknown* d) { AsDialog(d)->SetFolder(&virtualFolder); }, {}},
        {"folder cleared", [](IUnknown* d) { AsDialog(d)->SetFolder(nullptr); }, {}},
        {"a folder's path goes in the wire's form",
         [&](IUnknown* d) {
             oddFolder.fileSystemPath = L"\\\\?\\C:/windows\\.\\";
             AsDialog(d)->SetFolder(&oddFolder);
         },
         {"folder\tC:\\\\windows"}},
        {"a drive-relative folder is not sent",
         [&](IUnknown* d) {
             oddFolder.fileSystemPath = L"C:windows";
             AsDialog(d)->SetFolder(&oddFolder);
         },
         {}},
        {"file name",
         [](IUnknown* d) { AsDialog(d)->SetFileName(L"new name.txt"); },
         {"filename\tnew name.txt"}},
        {"empty file name", [](IUnknown* d) { AsDialog(d)->SetFileName(L""); }, {"filename\t"}},
        {"null title is an empty field", [](IUnknown* d) { AsDialog(d)->SetTitle(nullptr); }, {"title\t"}},
        {"title with a tab and a non-ASCII letter",
         [](IUnknown* d) { AsDialog(d)->SetTitle(L"a\tb\u00e9"); },
         {WireForm({"title", "a\tb\xc3\xa9"})}},
        {"title with a lone surrogate",
         [](IUnknown* d) { AsDialog(d)->SetTitle(L"x\xd800y"); },
         {"title\tx\xef\xbf\xbdy"}},
        {"a title of 1 MB arrives whole",
         [](IUnknown* d) { AsDialog(d)->SetTitle(std::wstring(1 << 20, L't').c_str()); },
         {"title\t" + std::string(1 << 20, 't')}},
        {"OK label", [](IUnknown* d) { AsDialog(d)->SetOkButtonLabel(L"Upload"); }, {"ok\tUpload"}},
        {"file name label",
         [](IUnknown* d) { AsDialog(d)->SetFileNameLabel(L"Save as:"); },
         {"namelabel\tSave as:"}},
        {"default extension keeps its dot",
         [](IUnknown* d) { AsDialog(d)->SetDefaultExtension(L".txt"); },
         {"defext\t.txt"}},
        {"cancel label through IFileDialog2",
         [](IUnknown* d) { AsDialog2(d)->SetCancelButtonLabel(L"Not now"); },
         {"cancel\tNot now"}},
        {"several in one callback, in call order",
         [](IUnknown* d) {
             AsDialog(d)->SetTitle(L"one");
             AsDialog(d)->SetOptions(0x40);
             AsDialog(d)->SetFileName(L"three");
         },
         {"title\tone", "options\t40", "filename\tthree"}},
        {"settings the picker does not show",
         [&](IUnknown* d) {
             AsDialog(d)->SetDefaultFolder(realFolder.Get());
             AsDialog(d)->AddPlace(realFolder.Get(), FDAP_TOP);
             AsDialog(d)->SetClientGuid(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
             AsDialog(d)->SetFilter(nullptr);
             AsDialog2(d)->SetNavigationRoot(realFolder.Get());
         },
         {}},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialog();
        if (c.withTypes)
            dialog->SetFileTypes(3, threeTypes);
        if (c.withRoot)
            dialog->SetNavigationRoot(realFolder.Get());
        sink.Clear();
        sink.actions["OnFolderChange"] = c.call;
        Script({"expect go", "send ready\t1", "send cancel"});
        EXPECT_EQ(dialog->Show(nullptr), kCancelled) << c.what;
        EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed(c.sent)) << c.what;
        // The items of this test die before the fixture releases the dialogs.
        dialog->SetFolder(nullptr);
    }
    EXPECT_EQ(virtualFolder.refs, 1);
    EXPECT_EQ(oddFolder.refs, 1);
}

// The window procedure of the test window: a posted WM_APP makes the host set the title.
orv::FileDialog* windowDialog = nullptr;
// The procedure reaches the dialog through a global, which is null outside the runs, and WM_APP
// then gets the default handling. SetTitle is called from inside the message loop that Show is
// running.
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP && windowDialog)
    {
        windowDialog->SetTitle(L"from a window");
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(LiveUpdate, SetterCalledFromADispatchedWindowMessageIsSentAtOnce)
{
    HWND window = orvtest::HostWindow(HostWindowProc, L"orvtest-live-update-host");
    ASSERT_NE(window, nullptr);

    // The stand-in waits for the title before it sends anything more: no incoming message can carry it.
    struct Case
    {
        const char* what;
        bool postedBeforeShow;
        std::vector<std::string> script;
    } cases[] = {
        {"posted before Show, dispatched while waiting for ready",
         true,
         {"expect go", "next title\tfrom a window", "send ready\t1", "send cancel"}},
        {"posted from a sink, dispatched while waiting without a time-out",
         false,
         {"expect go", "send ready\t1", "next title\tfrom a window", "send cancel"}},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = NewDialog();
        windowDialog = dialog;
        sink.actions["OnFolderChange"] = [&](IUnknown*) {
            if (!c.postedBeforeShow)
                PostMessageW(window, WM_APP, 0, 0);
        };
        Script(c.script);
        if (c.postedBeforeShow)
            PostMessageW(window, WM_APP, 0, 0);
        EXPECT_EQ(dialog->Show(nullptr), kCancelled) << c.what;
        EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed({"title\tfrom a window"})) << c.what;
    }
    windowDialog = nullptr;
    DestroyWindow(window);
    UnregisterClassW(L"orvtest-live-update-host", GetModuleHandleW(nullptr));
}

// The host reads the type and name back inside the callback, so the dialog must already have
// stored what the user changed, and the rename must go out from that same callback.
TEST_F(LiveUpdate, HostRenamesTheFileWhenTheUserChangesTheType)
{
    orv::FileDialog* dialog = NewDialog(true);
    const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"Markdown", L"*.md"}};
    const wchar_t* extensions[] = {L".txt", L".md"};
    dialog->SetFileTypes(2, types);
    dialog->SetFileName(L"notes.txt");
    std::vector<std::wstring> seen;
    sink.actions["OnTypeChange"] = [&](IUnknown* argument) {
        orv::ComPtr<IFileDialog> host = AsDialog(argument);
        UINT index = 0;
        ASSERT_EQ(host->GetFileTypeIndex(&index), S_OK);
        LPWSTR name = nullptr;
        ASSERT_EQ(host->GetFileName(&name), S_OK);
        // Copied before the memory is freed, because the host owns the string that GetFileName
        // returns.
        std::wstring current = name;
        CoTaskMemFree(name);
        seen.push_back(std::to_wstring(index) + L" " + current);
        // File type indexes start at 1, so anything outside 1 to 2 would read past the extensions
        // array below.
        if (index < 1 || index > 2)
            return;
        // For "draft.txt" with index 2, the text before the last dot is "draft" and extensions[1]
        // is ".md", which gives "draft.md".
        std::wstring renamed = current.substr(0, current.rfind(L'.')) + extensions[index - 1];
        // An unchanged name is not sent. The callback also runs once as the picker opens, where
        // "notes.txt" with type 1 stays the same, and the transcript must show no line for it.
        if (renamed != current)
            host->SetFileName(renamed.c_str());
    };
    // The user types a new name, then picks the second type.
    Script({"expect go", "send ready\t1", "send filename\tdraft.txt", "send type\t2",
            "next filename\tdraft.md", "send cancel"});
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    // The second entry shows that the typed name and the new type were both in place when the
    // callback ran.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"1 notes.txt", L"2 draft.txt"}));
    EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed({"filename\tdraft.md"}));
    EXPECT_EQ(dialog->Parts().settings.fileName(), L"draft.md");
    EXPECT_EQ(dialog->Parts().settings.fileTypeIndex(), 2u);
}

TEST_F(LiveUpdate, FileTypesAndClientSetDuringARunAreRefused)
{
    orvtest::TempDir dir;
    std::wstring chosen = dir.File(L"chosen.txt");
    CloseHandle(CreateFileW(chosen.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    orv::FileDialog* dialog = NewDialog();
    dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
    const GUID lateClient = {0x7E57, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"All", L"*.*"}};
    HRESULT typesResult = S_OK, clientResult = S_OK;
    sink.actions["OnFolderChange"] = [&](IUnknown* argument) {
        typesResult = AsDialog(argument)->SetFileTypes(2, types);
        clientResult = AsDialog(argument)->SetClientGuid(lateClient);
    };
    // The picker never saw a type list, so it answers with type 0.
    Script({"expect go", "send ready\t1", WireForm({"send ok", "0", Utf8(chosen)}).replace(4, 1, " ")});
    EXPECT_EQ(dialog->Show(nullptr), S_OK);
    EXPECT_EQ(typesResult, E_UNEXPECTED);
    EXPECT_EQ(clientResult, E_UNEXPECTED);
    EXPECT_EQ(AfterGo(TranscriptWhenDone()), ThenClosed({}));
    UINT index = 99;
    EXPECT_EQ(dialog->GetFileTypeIndex(&index), S_OK);
    EXPECT_EQ(index, 0u) << "no type the user never saw";

    // The folder is remembered under the key the run started with, the program's.
    EXPECT_EQ(orv::ReadUserRegistryText(orv::kFoldersKey, orv::HostProgramKey().c_str()), dir.path());
    EXPECT_EQ(orv::ReadUserRegistryText(orv::kFoldersKey, orv::ToUtf16(orv::GuidToText(lateClient)).c_str()),
              L"");

    // Outside a Show both are taken again.
    EXPECT_EQ(dialog->SetFileTypes(2, types), S_OK);
    EXPECT_EQ(dialog->SetClientGuid(lateClient), S_OK);
}

} // namespace
