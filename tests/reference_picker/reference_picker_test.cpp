// The reference picker against the library's own dialog: what the host gets back through Show and
// GetResult when the picker answers by its arguments, the overwrite question, a refused "ok", and
// cancelling; each time the picker must end by itself after "close".
#include "shell/shell_items.h"
#include "support/show_fixture.h"

#include <shlobj.h>
#include <tlhelp32.h>

using orvtest::kCancelled;

namespace
{

// Returns an empty string for a null item or one without a file system path, so a comparison with
// an expected path fails instead of crashing.
std::wstring PathOf(IShellItem* item)
{
    PWSTR path = nullptr;
    std::wstring text;
    if (item && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        text = path;
    // GetDisplayName allocates the text and the caller frees it. CoTaskMemFree accepts null, so
    // the failing paths need no branch.
    CoTaskMemFree(path);
    return text;
}

// Leaves an empty file, since CREATE_ALWAYS also truncates an existing one. The handle is closed
// at once so that it cannot block a later open.
void MakeFile(const std::wstring& path)
{
    CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// Processes of the reference picker that this test program started.
std::vector<DWORD> RunningPickers()
{
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize holds the size of the structure beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    {
        // The parent id keeps out pickers that another program started at the same time. The name
        // is compared without regard to case, as Windows file names are.
        if (entry.th32ParentProcessID == GetCurrentProcessId() &&
            _wcsicmp(entry.szExeFile, L"orv_reference.exe") == 0)
            found.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return found;
}

// Matches whole lines, so an expected line must be given in full, with its field count.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Points the library at the reference picker and gives a test a folder with two files and a
// subfolder. A test makes its dialog with Dialog, runs Show, reads the outcome from Results, the
// sink or the log, and last waits in ExpectPickersEnd.
class ReferencePicker : public orvtest::ShowFixture
{
  protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        std::wstring exe = orvtest::ProgramDir() + L"\\orv_reference.exe";
        // This has to be in place before Show, which is when a picker is needed. The program is
        // expected beside the test program.
        SetEnvironmentVariableW(L"ORVPICK_EXE", exe.c_str());
        MakeFile(dir.File(L"report.txt"));
        MakeFile(dir.File(L"notes.md"));
        CreateDirectoryW(dir.File(L"sub").c_str(), nullptr);
    }
    void TearDown() override
    {
        // A null value removes the variable, so neither setting reaches the tests that follow in
        // this process.
        SetEnvironmentVariableW(L"ORVPICK_EXE", nullptr);
        SetEnvironmentVariableW(L"ORVPICK_EXTRA", nullptr);
        ShowFixture::TearDown();
    }

    // A dialog opening in the test's folder, with the picker answering by `extra`.
    orv::FileDialog* Dialog(bool save, const std::wstring& extra)
    {
        orv::FileDialog* dialog = NewDialog(save);
        // Adds to the options the dialog already has instead of replacing them, and keeps the
        // test's files out of the user's recent documents.
        dialog->SetOptions(dialog->Parts().settings.options() | FOS_DONTADDTORECENT);
        orv::ComPtr<IShellItem> folder;
        EXPECT_EQ(SHCreateItemFromParsingName(dir.path().c_str(), nullptr, IID_PPV_ARGS(&folder)), S_OK);
        dialog->SetFolder(folder.Get());
        // The variable belongs to the whole process, so a later call replaces these arguments.
        // Call Dialog and then Show before preparing the next dialog.
        SetEnvironmentVariableW(L"ORVPICK_EXTRA", extra.c_str());
        return dialog;
    }

    // Reads the chosen paths through GetResults, in the order the array gives them. A failure
    // gives an empty list, which is what the cancelled cases expect to compare with.
    std::vector<std::wstring> Results(orv::FileDialog* dialog)
    {
        std::vector<std::wstring> paths;
        orv::ComPtr<IShellItemArray> items;
        DWORD count = 0;
        if (FAILED(dialog->GetResults(&items)) || FAILED(items->GetCount(&count)))
            return paths;
        for (DWORD i = 0; i < count; ++i)
        {
            orv::ComPtr<IShellItem> item;
            items->GetItemAt(i, &item);
            paths.push_back(PathOf(item.Get()));
        }
        return paths;
    }

    // After "close" the picker ends by itself; none may outlive the test.
    void ExpectPickersEnd()
    {
        // Polls every 50 ms for up to 10 seconds, because a picker may still be shutting down when
        // Show returns.
        ULONGLONG giveUp = GetTickCount64() + 10000;
        while (!RunningPickers().empty() && GetTickCount64() < giveUp)
            Sleep(50);
        // Looks once more instead of using the loop's outcome, so a picker that ends just at the
        // deadline still passes.
        EXPECT_TRUE(RunningPickers().empty()) << "a reference picker did not end after its run";
    }

    // Holds the files that SetUp makes. Expected names are turned into full paths through it.
    orvtest::TempDir dir;
};

TEST_F(ReferencePicker, ChoiceReachesTheHostWithDefaultExtensionAndFlagsApplied)
{
    const COMDLG_FILTERSPEC csvOrAll[] = {{L"CSV", L"*.csv"}, {L"All", L"*.*"}};
    struct Case
    {
        const char* what;
        bool save;
        std::wstring extra;
        FILEOPENDIALOGOPTIONS addOptions;
        const wchar_t* defaultExtension;
        UINT typeIndex;                     // 0: no types set
        std::vector<std::wstring> expected; // names in the test's folder; empty: cancelled
        const wchar_t* extensionFromSink;
    } cases[] = {
        {"open by name", false, L"--choose report.txt", 0, L"", 0, {L"report.txt"}},
        {"open by absolute path",
         false,
         L"--choose \"" + dir.File(L"notes.md") + L"\"",
         0,
         L"",
         0,
         {L"notes.md"}},
        {"open completed by the default extension", false, L"--choose report", 0, L"txt", 0, {L"report.txt"}},
        {"open of a missing file is refused", false, L"--choose missing.txt", 0, L"", 0, {}},
        {"open of a folder opens it, choosing nothing", false, L"--choose sub", 0, L"", 0, {}},
        {"folder picked", false, L"--choose sub", FOS_PICKFOLDERS, L"", 0, {L"sub"}},
        {"several with multiselect",
         false,
         L"--choose report.txt --choose notes.md",
         FOS_ALLOWMULTISELECT,
         L"",
         0,
         {L"report.txt", L"notes.md"}},
        {"several without multiselect", false, L"--choose report.txt --choose notes.md", 0, L"", 0, {}},
        {"save takes the selected type's extension", true, L"--choose data", 0, L"txt", 1, {L"data.csv"}},
        {"save with an open type takes the default one",
         true,
         L"--choose data",
         0,
         L".txt",
         2,
         {L"data.txt"}},
        {"save without a default extension adds none", true, L"--choose data", 0, L"", 1, {L"data"}},
        {"save keeps a typed extension", true, L"--choose data.log", 0, L"txt", 1, {L"data.log"}},
        // A trailing dot asks for no extension; Windows trims the dot, so the file is named without it.
        {"save with a trailing dot adds no extension", true, L"--choose data.", 0, L"txt", 1, {L"data"}},
        {"save with a dotted name and a trailing dot", true, L"--choose a.b.", 0, L"txt", 2, {L"a.b"}},
        // Some hosts pass a whole pattern: its first extension is added, and nothing no name may hold.
        {"save with a pattern as the default extension",
         true,
         L"--choose data",
         0,
         L"*.ini;*.txt",
         0,
         {L"data.ini"}},
        {"save with a default extension no name may hold", true, L"--choose data", 0, L"*.*", 0, {L"data"}},
        {"save with a default extension of a dot alone", true, L"--choose data", 0, L".", 0, {L"data"}},
        {"save follows a default extension set from a sink",
         true,
         L"--choose data",
         0,
         L"txt",
         0,
         {L"data.md"},
         L"md"},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = Dialog(c.save, c.extra);
        dialog->SetOptions(dialog->Parts().settings.options() | c.addOptions);
        dialog->SetDefaultExtension(c.defaultExtension);
        if (c.typeIndex)
        {
            dialog->SetFileTypes(2, csvOrAll);
            dialog->SetFileTypeIndex(c.typeIndex);
        }
        sink.Clear();
        sink.actions.clear();
        if (c.extensionFromSink)
            sink.actions["OnFolderChange"] = [&](IUnknown*) {
                dialog->SetDefaultExtension(c.extensionFromSink);
            };
        log.Clear();

        HRESULT hr = dialog->Show(nullptr);
        std::vector<std::wstring> expected;
        for (const std::wstring& name : c.expected)
            expected.push_back(dir.File(name));
        EXPECT_EQ(hr, expected.empty() ? kCancelled : S_OK) << c.what;
        EXPECT_EQ(Results(dialog), expected) << c.what;
        // A refusal keeps the picker open; answering by arguments it then cancels itself.
        if (expected.empty())
        {
            EXPECT_TRUE(Contains(log.Lines(), "got cancel (1 fields)")) << c.what;
        }
        UINT index = 0;
        dialog->GetFileTypeIndex(&index);
        EXPECT_EQ(index, c.typeIndex) << c.what << ": the index sent back is the selected one";
        ExpectPickersEnd();
    }
}

TEST_F(ReferencePicker, OverwriteIsAskedFirstWhileThePickerKeepsPumping)
{
    struct Case
    {
        FDE_OVERWRITE_RESPONSE answer;
        HRESULT expected;
        std::vector<std::string> calls;
    } cases[] = {
        {FDEOR_ACCEPT, S_OK, {"OnOverwrite", "OnFileOk"}},
        // The host leaves it to the picker, whose user answers yes.
        {FDEOR_DEFAULT, S_OK, {"OnOverwrite", "OnFileOk"}},
        // Refused: the picker stays open, and having no other choice it cancels.
        {FDEOR_REFUSE, kCancelled, {"OnOverwrite"}},
    };
    for (const Case& c : cases)
    {
        orv::FileDialog* dialog = Dialog(true, L"--choose report.txt");
        sink.Clear();
        sink.overwriteAnswer = c.answer;
        bool answered = false;
        DWORD windowProcess = 0;
        // Hosts message the picker's window from their sinks, and own message boxes by it.
        sink.actions["OnOverwrite"] = [&](IUnknown*) {
            HWND window = nullptr;
            dialog->GetWindow(&window);
            GetWindowThreadProcessId(window, &windowProcess);
            DWORD_PTR ignored = 0;
            answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored) != 0;
        };
        log.Clear();

        EXPECT_EQ(dialog->Show(nullptr), c.expected) << c.answer;
        std::vector<std::string> calls;
        for (const std::string& call : sink.calls)
        {
            if (call.rfind("OnOverwrite", 0) == 0 || call.rfind("OnFileOk", 0) == 0)
                calls.push_back(call.substr(0, call.find('(')));
        }
        EXPECT_EQ(calls, c.calls) << c.answer;
        EXPECT_TRUE(answered) << c.answer << ": the window answered while its picker waited for the reply";
        EXPECT_NE(windowProcess, 0u);
        EXPECT_NE(windowProcess, GetCurrentProcessId());
        if (c.expected == kCancelled)
        {
            EXPECT_TRUE(Contains(log.Lines(), "got cancel (1 fields)")) << c.answer;
        }
        ExpectPickersEnd();
    }
}

// The host says no in OnFileOk with S_FALSE. The choice must then be dropped and the picker must
// answer a second time, by cancelling.
TEST_F(ReferencePicker, RefusedOkKeepsThePickerOpen)
{
    orv::FileDialog* dialog = Dialog(false, L"--choose report.txt");
    sink.results["OnFileOk"] = S_FALSE;
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    std::vector<std::string> lines = log.Lines();
    // The second search starts at this position, so the cancel must come after the ok. If no ok is
    // found, the second search covers an empty range and fails as well, without reading past the
    // end.
    auto ok = std::find(lines.begin(), lines.end(), "got ok (3 fields)");
    EXPECT_NE(ok, lines.end());
    EXPECT_NE(std::find(ok, lines.end(), "got cancel (1 fields)"), lines.end())
        << "the picker answered again";
    // The refused path must not stay behind as a result of the cancelled dialog.
    EXPECT_TRUE(dialog->Parts().results.resultPaths().empty());
    ExpectPickersEnd();
}

TEST_F(ReferencePicker, AStartFolderOutsideTheRootOpensTheRoot)
{
    MakeFile(dir.File(L"sub\\inner.txt"));
    orv::FileDialog* dialog = Dialog(false, L"--choose inner.txt");
    dialog->SetNavigationRoot(orv::PathToItem(dir.File(L"sub")).Get());
    EXPECT_EQ(dialog->Show(nullptr), S_OK);
    EXPECT_EQ(Results(dialog), std::vector<std::wstring>{dir.File(L"sub\\inner.txt")});
    EXPECT_TRUE(Contains(log.Lines(), "got folder (2 fields)")) << "the root is reported as shown";
    ExpectPickersEnd();
}

TEST_F(ReferencePicker, CancelEndsTheRunWithoutAChoice)
{
    orv::FileDialog* dialog = Dialog(false, L"--cancel");
    EXPECT_EQ(dialog->Show(nullptr), kCancelled);
    EXPECT_TRUE(Contains(log.Lines(), "got cancel (1 fields)"));
    // The whole list is compared, so a call to OnFileOk or any other unexpected sink call fails
    // the test.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"OnFolderChange()"}));
    ExpectPickersEnd();
}

} // namespace
