// An "ok" judged against the host's options, and the overwrite question that may come before it: each
// duty passing and failing on Open, Save and folder picks, end to end through the message handler.
#include "peer/ok_rules.h"
#include "server/file_dialog.h"
#include "shell/shell_items.h"
#include "support/picker_pipe.h"
#include "support/recording_sink.h"
#include "support/test_files.h"
#include "text/utf.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orv::PickerMessage;
using orvtest::RecordingSink;

namespace
{

constexpr FILEOPENDIALOGOPTIONS kOpen = orv::kOpenDefaultOptions;
constexpr FILEOPENDIALOGOPTIONS kSave = orv::kSaveDefaultOptions;

// A folder holding a file, a read-only file and a subfolder; names of missing things beside them.
class Files
{
  public:
    Files()
    {
        Touch(file());
        Touch(readOnly());
        SetFileAttributesW(readOnly().c_str(), FILE_ATTRIBUTE_READONLY);
        CreateDirectoryW(folder().c_str(), nullptr);
    }
    ~Files() { SetFileAttributesW(readOnly().c_str(), FILE_ATTRIBUTE_NORMAL); }

    std::wstring file() const { return dir_.File(L"a.txt"); }
    std::wstring other() const { return dir_.File(L"b.txt"); }
    std::wstring readOnly() const { return dir_.File(L"locked.txt"); }
    std::wstring folder() const { return dir_.File(L"sub"); }
    std::wstring missing() const { return dir_.File(L"new.txt"); }
    std::wstring missingFolder() const { return dir_.File(L"nowhere\\new.txt"); }
    // A name the platform reserves for a device, as it does COM1.
    std::wstring device() const { return dir_.File(L"COM\u00b9.txt"); }

  private:
    static void Touch(const std::wstring& path)
    {
        CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    orvtest::TempDir dir_;
};

class OkRules : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override
    {
        if (dialog)
        {
            pipe.Detach(*dialog);
            dialog->Release();
            EXPECT_EQ(sink.refs, 1);
        }
        CoUninitialize();
    }
    // A fresh dialog with the recording sink and a ready run, in place of the one before.
    void Open(bool save, FILEOPENDIALOGOPTIONS options)
    {
        if (dialog)
        {
            pipe.Detach(*dialog);
            dialog->Release();
        }
        dialog = new orv::FileDialog(save);
        dialog->SetOptions(options);
        DWORD cookie = 0;
        dialog->Advise(sink.Events(), &cookie);
        pipe.Attach(*dialog);
    }
    // The message handled; true when it ended the run with S_OK.
    bool Handle(const PickerMessage& message)
    {
        bool done = false;
        HRESULT result = E_PENDING;
        orvtest::HandleMessage(*dialog, message, done, result);
        return done && result == S_OK;
    }
    PickerMessage Ok(const std::vector<std::wstring>& paths)
    {
        PickerMessage ok{"ok", "0"};
        for (const std::wstring& path : paths)
            ok.push_back(orv::ToUtf8(path));
        return ok;
    }

    Files files;
    RecordingSink sink{"host"};
    orvtest::PickerPipe pipe;
    orv::FileDialog* dialog = nullptr;
};

TEST_F(OkRules, EachDutyOfTheOptions)
{
    const std::wstring thisPc = L"::thispc";
    const std::wstring root = L"C:\\";
    // A path of 259 characters fits the wire; a 32-bit host names it through Sysnative, one longer.
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    std::wstring system32 = std::wstring(windows) + L"\\System32\\";
    system32 += std::wstring(MAX_PATH - 1 - system32.size(), L'x');
    struct Case
    {
        const char* what;
        bool save;
        FILEOPENDIALOGOPTIONS options;
        std::vector<std::wstring> paths;
        // The reason the file manager is told; null: accepted.
        const char* refusal;
        // The navigation root is the folder `sub`: it bounds navigation, not what "ok" may name.
        bool rooted = false;
    } cases[] = {
        {"open: an existing file", false, kOpen, {files.file()}, nullptr},
        {"open: two files, single select", false, kOpen, {files.file(), files.readOnly()}, "count"},
        {"open: two files, multiselect",
         false,
         kOpen | FOS_ALLOWMULTISELECT,
         {files.file(), files.readOnly()},
         nullptr},
        {"open: a folder as a file", false, kOpen, {files.folder()}, "folder"},
        {"open: a drive root as a file", false, kOpen, {root}, "folder"},
        {"open: the computer as a file", false, kOpen, {thisPc}, "folder"},
        {"open: a missing file", false, kOpen, {files.missing()}, "missing"},
        {"open: a missing file, create prompt", false, kOpen | FOS_CREATEPROMPT, {files.missing()}, nullptr},
        {"open: a missing file, no must-exist", false, FOS_PATHMUSTEXIST, {files.missing()}, nullptr},
        {"open: a missing folder, create prompt",
         false,
         kOpen | FOS_CREATEPROMPT,
         {files.missingFolder()},
         "nofolder"},
        {"open: a missing folder, nothing must exist", false, 0, {files.missingFolder()}, nullptr},
        {"open: read-only, allowed", false, kOpen, {files.readOnly()}, nullptr},
        {"open: read-only, refused", false, kOpen | FOS_NOREADONLYRETURN, {files.readOnly()}, "readonly"},
        {"open: 259 characters in System32",
         false,
         FOS_PATHMUSTEXIST,
         {system32},
         sizeof(void*) == 4 ? "toolong" : nullptr},
        {"folders: a folder", false, kOpen | FOS_PICKFOLDERS, {files.folder()}, nullptr},
        {"folders: a drive root", false, kOpen | FOS_PICKFOLDERS, {root}, nullptr},
        {"folders: the computer", false, kOpen | FOS_PICKFOLDERS, {thisPc}, nullptr},
        {"folders: the computer, file system only",
         false,
         kOpen | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM,
         {thisPc},
         "thispc"},
        {"folders: a file", false, kOpen | FOS_PICKFOLDERS, {files.file()}, "file"},
        {"folders: a missing folder, must exist",
         false,
         kOpen | FOS_PICKFOLDERS,
         {files.missing()},
         "missing"},
        {"folders: a missing folder, may be new",
         false,
         FOS_PICKFOLDERS | FOS_PATHMUSTEXIST,
         {files.missing()},
         nullptr},
        {"folders: a missing folder, create prompt",
         false,
         kOpen | FOS_PICKFOLDERS | FOS_CREATEPROMPT,
         {files.missing()},
         nullptr},
        {"open: outside the navigation root", false, kOpen, {files.file()}, nullptr, true},
        {"save: a new file", true, kSave, {files.missing()}, nullptr},
        {"save: a device name", true, kSave, {files.device()}, "form"},
        {"save: into a missing folder", true, kSave, {files.missingFolder()}, "nofolder"},
        {"save: into a missing folder, allowed", true, FOS_OVERWRITEPROMPT, {files.missingFolder()}, nullptr},
        {"save: two files", true, kSave | FOS_ALLOWMULTISELECT, {files.missing(), files.other()}, "count"},
        {"save: the computer", true, FOS_PATHMUSTEXIST, {thisPc}, "thispc"},
        {"save: a folder", true, kSave, {files.folder()}, "folder"},
        {"save: an existing file, not asked", true, kSave, {files.file()}, "exists"},
        {"save: an existing file, no prompt", true, FOS_PATHMUSTEXIST, {files.file()}, nullptr},
        {"save: a read-only file, no prompt",
         true,
         FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN,
         {files.readOnly()},
         "readonly"},
        {"save folders: a folder", true, kSave | FOS_PICKFOLDERS, {files.folder()}, nullptr},
        {"save folders: a new folder", true, kSave | FOS_PICKFOLDERS, {files.missing()}, nullptr},
        {"save folders: a file", true, kSave | FOS_PICKFOLDERS, {files.file()}, "file"},
        {"save folders: two folders",
         true,
         kSave | FOS_PICKFOLDERS | FOS_ALLOWMULTISELECT,
         {files.folder(), files.missing()},
         "count"},
    };
    for (const Case& c : cases)
    {
        Open(c.save, c.options);
        if (c.rooted)
            dialog->SetNavigationRoot(orv::PathToItem(files.folder()).Get());
        sink.Clear();
        const bool accepted = Handle(Ok(c.paths));
        EXPECT_EQ(accepted, !c.refusal) << c.what;
        if (!c.refusal)
        {
            EXPECT_EQ(sink.calls, std::vector<std::string>{"OnFileOk()"}) << c.what;
            EXPECT_EQ(dialog->Parts().results.resultPaths().size(), c.paths.size()) << c.what;
            EXPECT_TRUE(pipe.Received().empty()) << c.what;
        }
        else
        {
            EXPECT_TRUE(sink.calls.empty()) << c.what << ": no sink hears a refused ok";
            EXPECT_TRUE(dialog->Parts().results.resultPaths().empty()) << c.what;
            EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"reply", "ok", "refuse", c.refusal}}))
                << c.what;
        }
    }
}

// The host's live options and type apply to the next "ok": the selection reported before them is kept
// as it was, not judged again.
TEST_F(OkRules, LiveChangesKeepTheSelection)
{
    const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"Folders", L"*.none"}};
    Open(false, kOpen);
    pipe.Detach(*dialog);
    dialog->SetFileTypes(2, types);
    pipe.Attach(*dialog);
    Handle({"sel", orv::ToUtf8(files.file())});
    dialog->SetFileTypeIndex(2);
    dialog->SetOptions(kOpen | FOS_PICKFOLDERS);
    EXPECT_EQ(dialog->Parts().results.selectionPaths(), orv::PathList{files.file()});
    EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"type", "2"}, {"options", "1828"}}));
    EXPECT_FALSE(Handle(Ok({files.file()})));
    EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"reply", "ok", "refuse", "file"}}));
}

// The overwrite question gives the next "ok" leave to name that file, once.
TEST_F(OkRules, OverwriteSequence)
{
    Open(true, kSave);
    const std::string file = orv::ToUtf8(files.file());
    struct Step
    {
        PickerMessage message;
        FDE_OVERWRITE_RESPONSE answer;
        std::vector<PickerMessage> replies;
        bool accepted;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"not asked", {{Ok({files.file()}), FDEOR_DEFAULT, {{"reply", "ok", "refuse", "exists"}}, false}}},
        {"asked and accepted",
         {{{"overwrite", file}, FDEOR_ACCEPT, {{"reply", "overwrite", "accept"}}, false},
          {Ok({files.file()}), FDEOR_DEFAULT, {}, true}}},
        {"asked, the host left it to the file manager",
         {{{"overwrite", file}, FDEOR_DEFAULT, {{"reply", "overwrite", "ask"}}, false},
          {Ok({files.file()}), FDEOR_DEFAULT, {}, true}}},
        {"asked and refused",
         {{{"overwrite", file}, FDEOR_REFUSE, {{"reply", "overwrite", "refuse"}}, false},
          {Ok({files.file()}), FDEOR_DEFAULT, {{"reply", "ok", "refuse", "exists"}}, false}}},
        {"asked about another file",
         {{{"overwrite", orv::ToUtf8(files.readOnly())},
           FDEOR_ACCEPT,
           {{"reply", "overwrite", "accept"}},
           false},
          {Ok({files.file()}), FDEOR_DEFAULT, {{"reply", "ok", "refuse", "exists"}}, false}}},
        {"asked in another letter case",
         {{{"overwrite", orv::ToUtf8(files.file().substr(0, files.file().size() - 5) + L"A.TXT")},
           FDEOR_ACCEPT,
           {{"reply", "overwrite", "accept"}},
           false},
          {Ok({files.file()}), FDEOR_DEFAULT, {}, true}}},
        {"the leave is used up by a refused ok",
         {{{"overwrite", file}, FDEOR_ACCEPT, {{"reply", "overwrite", "accept"}}, false},
          {Ok({files.missingFolder()}), FDEOR_DEFAULT, {{"reply", "ok", "refuse", "nofolder"}}, false},
          {Ok({files.file()}), FDEOR_DEFAULT, {{"reply", "ok", "refuse", "exists"}}, false}}},
    };
    for (const Case& c : cases)
    {
        pipe.Detach(*dialog);
        pipe.Attach(*dialog);
        pipe.Received();
        for (const Step& step : c.steps)
        {
            sink.overwriteAnswer = step.answer;
            EXPECT_EQ(Handle(step.message), step.accepted) << c.what << ": " << step.message[0];
            EXPECT_EQ(pipe.Received(), step.replies) << c.what << ": " << step.message[0];
        }
    }
}

// Where the dialog asks no overwrite question, no host is asked and the file manager decides.
TEST_F(OkRules, OverwriteOnlyWhereTheDialogAsks)
{
    struct Case
    {
        const char* what;
        bool save;
        FILEOPENDIALOGOPTIONS options;
        bool asked;
    } cases[] = {
        {"open", false, kOpen, false},
        {"save without the prompt", true, FOS_PATHMUSTEXIST, false},
        {"save picking folders", true, kSave | FOS_PICKFOLDERS, false},
        {"save with the prompt", true, kSave, true},
    };
    for (const Case& c : cases)
    {
        Open(c.save, c.options);
        sink.Clear();
        sink.overwriteAnswer = FDEOR_REFUSE;
        Handle({"overwrite", orv::ToUtf8(files.file())});
        EXPECT_EQ(sink.calls.size(), c.asked ? 1u : 0u) << c.what;
        EXPECT_EQ(pipe.Received(),
                  (std::vector<PickerMessage>{{"reply", "overwrite", c.asked ? "refuse" : "ask"}}))
            << c.what;
    }
}

// A host that changes the options or closes from inside the check: the "ok" is judged as it came,
// and a Close ends the run with no answer taken.
TEST_F(OkRules, HostCodeDuringTheCheck)
{
    Open(false, kOpen);
    // Without the run's pump the check asks the live run only whether it is closing.
    sink.actions["OnFileOk"] = [&](IUnknown*) { dialog->SetOptions(kOpen | FOS_PICKFOLDERS); };
    EXPECT_TRUE(Handle(Ok({files.file()})));
    pipe.Detach(*dialog);
    pipe.Attach(*dialog);
    EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"options", "1828"}}))
        << "sent live, judged later";
    dialog->Close(E_ABORT);
    sink.Clear();
    EXPECT_FALSE(Handle(Ok({files.readOnly()})));
    EXPECT_TRUE(sink.calls.empty()) << "closing: no OnFileOk";
    EXPECT_EQ(dialog->Parts().results.resultPaths(), (orv::PathList{files.file()}))
        << "the earlier answer stands";
    EXPECT_TRUE(pipe.Received().empty()) << "no reply: the run is ending";
}

// A shortcut as the shell saves one: the stored target, through IPersistFile; false if it was not
// made.
bool MakeShortcut(const std::wstring& link, const std::wstring& target)
{
    orv::ComPtr<IShellLinkW> shellLink;
    orv::ComPtr<IPersistFile> file;
    return SUCCEEDED(
               CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&shellLink))) &&
           SUCCEEDED(shellLink->SetPath(target.c_str())) && SUCCEEDED(shellLink.As(&file)) &&
           SUCCEEDED(file->Save(link.c_str(), TRUE));
}

FILETIME LastWrite(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// Beside Files: shortcuts to its file, its folder and a file since moved away, one in capitals, one
// that is no link, and a folder whose name ends in .lnk.
class Shortcuts
{
  public:
    explicit Shortcuts(const Files& files)
    {
        const std::wstring moved = dir_.Touch(L"moved.txt");
        made_ = MakeShortcut(toFile(), files.file()) && MakeShortcut(upper(), files.file()) &&
                MakeShortcut(toFolder(), files.folder()) && MakeShortcut(toMoved(), moved);
        DeleteFileW(moved.c_str());
        HANDLE garbage = CreateFileW(broken().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(garbage, "not a link", 10, &written, nullptr);
        CloseHandle(garbage);
        CreateDirectoryW(folderNamedLink().c_str(), nullptr);
    }
    bool made() const { return made_; }

    std::wstring toFile() const { return dir_.File(L"to a.lnk"); }
    std::wstring upper() const { return dir_.File(L"TO A.LNK"); }
    std::wstring toFolder() const { return dir_.File(L"to sub.lnk"); }
    std::wstring toMoved() const { return dir_.File(L"to moved.lnk"); }
    std::wstring moved() const { return dir_.File(L"moved.txt"); }
    std::wstring broken() const { return dir_.File(L"broken.lnk"); }
    std::wstring folderNamedLink() const { return dir_.File(L"folder.lnk"); }
    std::wstring newLink() const { return dir_.File(L"new.lnk"); }
    std::vector<std::wstring> links() const { return {toFile(), upper(), toFolder(), toMoved(), broken()}; }

  private:
    orvtest::TempDir dir_;
    bool made_ = false;
};

// Without FOS_NODEREFERENCELINKS a chosen shortcut is handed over as the target it stores, and that
// target is judged by every rule; the link is only read. On a save the overwrite question is about
// the path the file manager sent.
TEST_F(OkRules, ShortcutsAreHandedOverAsTheirTargets)
{
    const Shortcuts links(files);
    ASSERT_TRUE(links.made()) << "the shell made no shortcut";
    std::vector<std::string> bytesBefore;
    std::vector<FILETIME> writtenBefore;
    for (const std::wstring& link : links.links())
    {
        bytesBefore.push_back(orvtest::ReadBytes(link));
        writtenBefore.push_back(LastWrite(link));
    }
    struct Case
    {
        const char* what;
        bool save;
        FILEOPENDIALOGOPTIONS options;
        std::wstring asked; // the file of an accepted "overwrite" before the "ok"; empty: none
        std::vector<std::wstring> paths;
        const char* refusal;                 // null: accepted
        std::vector<std::wstring> delivered; // when accepted
    } cases[] = {
        {"open: a shortcut to a file", false, kOpen, {}, {links.toFile()}, nullptr, {files.file()}},
        {"open: its name in capitals", false, kOpen, {}, {links.upper()}, nullptr, {files.file()}},
        {"open: the host takes shortcuts themselves",
         false,
         kOpen | FOS_NODEREFERENCELINKS,
         {},
         {links.toFile()},
         nullptr,
         {links.toFile()}},
        {"open: among other paths",
         false,
         kOpen | FOS_ALLOWMULTISELECT,
         {},
         {files.readOnly(), links.toFile()},
         nullptr,
         {files.readOnly(), files.file()}},
        {"open: a target moved away, must exist", false, kOpen, {}, {links.toMoved()}, "missing", {}},
        {"open: a target moved away, may be new",
         false,
         FOS_PATHMUSTEXIST,
         {},
         {links.toMoved()},
         nullptr,
         {links.moved()}},
        {"open: a shortcut to a folder", false, kOpen, {}, {links.toFolder()}, "folder", {}},
        {"folders: a shortcut to a folder",
         false,
         kOpen | FOS_PICKFOLDERS,
         {},
         {links.toFolder()},
         nullptr,
         {files.folder()}},
        {"open: a file that is no link", false, kOpen, {}, {links.broken()}, "link", {}},
        {"open: no link is read under the flag",
         false,
         kOpen | FOS_NODEREFERENCELINKS,
         {},
         {links.broken()},
         nullptr,
         {links.broken()}},
        {"open: a folder named .lnk", false, kOpen, {}, {links.folderNamedLink()}, "folder", {}},
        {"save: a new name ending in .lnk", true, kSave, {}, {links.newLink()}, nullptr, {links.newLink()}},
        {"save: a shortcut, not asked", true, kSave, {}, {links.toFile()}, "exists", {}},
        {"save: a shortcut, asked about it",
         true,
         kSave,
         links.toFile(),
         {links.toFile()},
         nullptr,
         {files.file()}},
        {"save: a shortcut, asked about its target",
         true,
         kSave,
         files.file(),
         {links.toFile()},
         "exists",
         {}},
    };
    for (const Case& c : cases)
    {
        Open(c.save, c.options);
        if (!c.asked.empty())
        {
            sink.overwriteAnswer = FDEOR_ACCEPT;
            Handle({"overwrite", orv::ToUtf8(c.asked)});
            EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"reply", "overwrite", "accept"}}))
                << c.what;
        }
        sink.Clear();
        EXPECT_EQ(Handle(Ok(c.paths)), !c.refusal) << c.what;
        if (!c.refusal)
        {
            EXPECT_EQ(dialog->Parts().results.resultPaths(), orv::PathList(c.delivered)) << c.what;
            EXPECT_TRUE(pipe.Received().empty()) << c.what;
        }
        else
        {
            EXPECT_TRUE(sink.calls.empty()) << c.what;
            EXPECT_EQ(pipe.Received(), (std::vector<PickerMessage>{{"reply", "ok", "refuse", c.refusal}}))
                << c.what;
        }
    }
    for (size_t i = 0; i < links.links().size(); ++i)
    {
        const std::wstring link = links.links()[i];
        EXPECT_EQ(orvtest::ReadBytes(link), bytesBefore[i]) << orv::ToUtf8(link) << ": never written";
        const FILETIME written = LastWrite(link);
        EXPECT_EQ(CompareFileTime(&writtenBefore[i], &written), 0) << orv::ToUtf8(link);
    }
}

TEST(OkRulesCount, CountComesBeforeThePaths)
{
    struct Case
    {
        orv::OkRules rules;
        size_t count;
        bool fault;
    } cases[] = {
        {{kOpen, false}, 0, true},
        {{kOpen, false}, 1, false},
        {{kOpen, false}, 1000000, true},
        {{kOpen | FOS_ALLOWMULTISELECT, false}, 1000000, false},
        {{kSave | FOS_ALLOWMULTISELECT, true}, 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bool(orv::CountFault(c.rules, c.count)), c.fault) << c.count;
}

} // namespace
