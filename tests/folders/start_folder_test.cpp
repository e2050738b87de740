// Which folder a picker run opens in, and what becomes of the file name, from what the host set,
// what exists on disk and what is remembered for the client.
#include "base/user_registry.h"
#include "folders/client_key.h"
#include "folders/start_folder.h"
#include "shell/shell_items.h"
#include "server/file_dialog.h"
#include "support/fake_item.h"
#include "support/registry_sandbox.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <vector>

using orv::ComPtr;

namespace
{

// Sets up what a host and the registry can say about a start folder, calls ResolveStartFolder and
// compares the folder and the file name it leaves. The big table fixes the order of the sources:
// SetFolder, the directory in the file name, the save-as item, the remembered folder,
// SetDefaultFolder and last Documents, with an unusable source passed over for the next. Expand
// and Item turn the table's short texts into paths and shell items. The remaining tests cover
// whose remembered folder is used, and which registry values ReadUserRegistryText accepts by type,
// size and room for a terminator. The key is spelled out here, so moving the stored values
// elsewhere makes these tests fail.
const wchar_t kFolders[] = L"Software\\orv\\FilePicker\\Folders";

std::wstring Documents()
{
    PWSTR path = nullptr;
    std::wstring text;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)))
        text = path;
    // Needed after a failure as well; path is then null, which CoTaskMemFree accepts, and the text
    // stays empty.
    CoTaskMemFree(path);
    return text;
}

class StartFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        for (const wchar_t* name : {L"Existing", L"Remembered", L"Chosen", L"Default", L"sub"})
            CreateDirectoryW(dir.File(name).c_str(), nullptr);
        CloseHandle(CreateFileW(dir.File(L"plain.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                nullptr));
    }
    void TearDown() override { CoUninitialize(); }

    // "@" stands for the test's folder; "thispc" and "virtual" for those kinds of folder, "path:" for an
    // item whose file-system path is the rest of the text as it stands.
    std::wstring Expand(const std::wstring& text) const
    {
        size_t at = text.find(L'@');
        // Only the first @ is replaced, wherever it stands: \\?\@\Chosen becomes the verbatim
        // prefix, the test's folder and \Chosen.
        return at == std::wstring::npos ? text : text.substr(0, at) + dir.path() + text.substr(at + 1);
    }
    ComPtr<IShellItem> Item(const std::wstring& text)
    {
        // An empty text becomes a null item, which is how a row leaves that source unset.
        if (text.empty())
            return nullptr;
        if (text == L"thispc")
            return orv::PathToItem(L"::thispc");
        if (text == L"virtual")
            return &virtualFolder;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (text.rfind(L"path:", 0) == 0)
        {
            // There is one pathItem for the whole fixture, so a row can use "path:" for one source
            // only; a second use would change the first. The prefix is 5 characters, so "path:C:"
            // leaves C:.
            pathItem.fileSystemPath = Expand(text.substr(5));
            return &pathItem;
        }
        return orv::PathToItem(Expand(text));
    }

    orvtest::RegistrySandbox registry;
    orvtest::TempDir dir;
    // The fake items are members, so they live as long as the fixture and not as long as their
    // references. A dialog that was given one has to be released before the test ends. Nothing
    // here sets a path on virtualFolder.
    orvtest::FakeItem virtualFolder;
    orvtest::FakeItem pathItem;
};

TEST_F(StartFolder, PrecedenceOfTheSources)
{
    struct Case
    {
        const char* what;
        const wchar_t* folder;     // SetFolder
        const wchar_t* fileName;   // SetFileName
        const wchar_t* saveAs;     // SetSaveAsItem
        const wchar_t* remembered; // value under the client key
        const wchar_t* fallback;   // SetDefaultFolder
        const wchar_t* start;      // expected start folder; "documents" for the Documents folder
        const wchar_t* name;       // expected file name
    } cases[] = {
        {"SetFolder wins, and an absolute name is still cut", L"@\\Chosen", L"@\\Existing\\a.txt", L"",
         L"@\\Remembered", L"@\\Default", L"@\\Chosen", L"a.txt"},
        {"an existing directory of the name comes next", L"", L"@\\Existing\\a.txt", L"", L"@\\Remembered",
         L"@\\Default", L"@\\Existing", L"a.txt"},
        {"a missing directory leaves the name whole", L"", L"@\\Missing\\a.txt", L"", L"", L"@\\Default",
         L"@\\Default", L"@\\Missing\\a.txt"},
        {"a drive root keeps its slash", L"", L"C:\\a.txt", L"", L"", L"", L"C:\\", L"a.txt"},
        {"an unreachable share is no folder", L"", L"\\\\nohost.invalid\\share\\a.txt", L"", L"",
         L"@\\Default", L"@\\Default", L"\\\\nohost.invalid\\share\\a.txt"},
        {"two characters are left alone", L"", L"C:", L"", L"", L"@\\Default", L"@\\Default", L"C:"},
        {"a relative name is left alone", L"", L"sub\\a.txt", L"", L"", L"@\\Default", L"@\\Default",
         L"sub\\a.txt"},
        {"forward slashes are not a share", L"", L"//host/share/a.txt", L"", L"", L"@\\Default",
         L"@\\Default", L"//host/share/a.txt"},
        {"the save-as item fills the name and the folder, existing or not", L"", L"",
         L"@\\Missing\\Report.docx", L"@\\Remembered", L"@\\Default", L"@\\Missing", L"Report.docx"},
        {"the name's existing directory beats the save-as item", L"", L"@\\Existing\\a.txt",
         L"@\\Missing\\Report.docx", L"", L"", L"@\\Existing", L"a.txt"},
        {"a given name is not replaced by the save-as item", L"", L"mine.txt", L"@\\Missing\\Report.docx",
         L"", L"", L"@\\Missing", L"mine.txt"},
        {"the remembered folder beats SetDefaultFolder", L"", L"", L"", L"@\\Remembered", L"@\\Default",
         L"@\\Remembered", L""},
        {"a remembered folder deleted since is passed over", L"", L"", L"", L"@\\Gone", L"@\\Default",
         L"@\\Default", L""},
        {"a remembered file is passed over", L"", L"", L"", L"@\\plain.txt", L"@\\Default", L"@\\Default",
         L""},
        {"This PC", L"thispc", L"", L"", L"@\\Remembered", L"", L"::thispc", L""},
        {"a virtual folder without a path is ignored", L"virtual", L"", L"", L"@\\Remembered", L"",
         L"@\\Remembered", L""},
        {"Documents last", L"", L"", L"", L"", L"virtual", L"documents", L""},
        // What is sent has the wire's form, or is no folder at all.
        {"a name's .. is resolved", L"", L"C:\\windows\\..\\users\\x.txt", L"", L"", L"", L"C:\\users",
         L"x.txt"},
        {"a name's . is resolved", L"", L"C:\\windows\\.\\x.txt", L"", L"", L"", L"C:\\windows", L"x.txt"},
        {"a verbatim name loses its prefix", L"", L"\\\\?\\C:\\windows\\x.txt", L"", L"", L"", L"C:\\windows",
         L"x.txt"},
        {"a verbatim name directly under a root", L"", L"\\\\?\\C:\\x.txt", L"", L"", L"", L"C:\\", L"x.txt"},
        {"a name's forward slashes are turned", L"", L"C:/windows/x.txt", L"", L"", L"", L"C:\\windows",
         L"x.txt"},
        {"a name's doubled backslash is collapsed", L"", L"C:\\windows\\\\x.txt", L"", L"", L"",
         L"C:\\windows", L"x.txt"},
        {"a drive-relative name is no folder", L"", L"C:sub\\a.txt", L"", L"", L"@\\Default", L"@\\Default",
         L"C:sub\\a.txt"},
        {"a remembered . is absent", L"", L"", L"", L".", L"@\\Default", L"@\\Default", L""},
        {"a remembered drive alone is absent", L"", L"", L"", L"C:", L"@\\Default", L"@\\Default", L""},
        {"a remembered relative folder is absent", L"", L"", L"", L"sub", L"@\\Default", L"@\\Default", L""},
        {"a remembered .. is resolved", L"", L"", L"", L"C:\\windows\\..\\users", L"", L"C:\\users", L""},
        {"a remembered folder with slashes is turned", L"", L"", L"", L"c:/windows/", L"", L"c:\\windows",
         L""},
        {"SetFolder's path is normalised", L"path:C:\\windows\\..\\users\\", L"", L"", L"", L"", L"C:\\users",
         L""},
        {"SetFolder's verbatim path loses its prefix", L"path:\\\\?\\@\\Chosen", L"", L"", L"", L"",
         L"@\\Chosen", L""},
        {"SetFolder's relative path is ignored", L"path:sub", L"", L"", L"@\\Remembered", L"",
         L"@\\Remembered", L""},
        {"a default folder without the form is ignored", L"", L"", L"", L"", L"path:C:", L"documents", L""},
    };
    // A drive-relative text would name the test's folder here.
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    SetCurrentDirectoryW(dir.path().c_str());
    for (const Case& c : cases)
    {
        auto* dialog = new orv::FileDialog(true);
        const orv::DialogSettings& settings = dialog->Parts().settings;
        dialog->SetFolder(Item(c.folder).Get());
        dialog->SetFileName(Expand(c.fileName).c_str());
        dialog->SetSaveAsItem(Item(c.saveAs).Get());
        dialog->SetDefaultFolder(Item(c.fallback).Get());
        RegDeleteTreeW(HKEY_CURRENT_USER, kFolders);
        if (*c.remembered)
            orvtest::RegistrySandbox::SetText(kFolders, orv::ClientKey(settings).c_str(),
                                              Expand(c.remembered));

        std::wstring name = settings.fileName();
        std::wstring start = orv::ResolveStartFolder(settings, name);

        std::wstring expected = std::wstring(c.start) == L"documents" ? Documents() : Expand(c.start);
        EXPECT_EQ(start, expected) << c.what;
        EXPECT_EQ(name, Expand(c.name)) << c.what;
        EXPECT_EQ(settings.fileName(), Expand(c.fileName)) << c.what << ": the caller stores the name back";
        dialog->Release();
    }
    SetCurrentDirectoryW(current);
}

TEST_F(StartFolder, RememberedFolderBelongsToItsClient)
{
    auto* dialog = new orv::FileDialog(false);
    const orv::DialogSettings& settings = dialog->Parts().settings;
    // Another client's value in the same registry key. It names an existing folder, so only the
    // client key keeps it from being used.
    orvtest::RegistrySandbox::SetText(kFolders, L"someone-else.exe", dir.File(L"Remembered"));
    std::wstring name;
    EXPECT_EQ(orv::ResolveStartFolder(settings, name), Documents());

    dialog->SetClientGuid({0x5, 0x6, 0x7, {8}});
    // The key has to be computed after SetClientGuid, or the folder would be stored under the
    // client's earlier identity.
    orvtest::RegistrySandbox::SetText(kFolders, orv::ClientKey(settings).c_str(), dir.File(L"Remembered"));
    EXPECT_EQ(orv::ResolveStartFolder(settings, name), dir.File(L"Remembered"));

    // Forgotten by ClearClientData: the next resolution falls through.
    EXPECT_EQ(dialog->ClearClientData(), S_OK);
    EXPECT_EQ(orv::ResolveStartFolder(settings, name), Documents());
    dialog->Release();
}

TEST(UserRegistry, OnlyTextValuesThatFitAreRead)
{
    orvtest::RegistrySandbox registry;
    const wchar_t* key = L"Software\\orv\\FilePicker\\Test";
    orvtest::RegistrySandbox::SetText(key, L"text", L"C:\\Somewhere");
    orvtest::RegistrySandbox::SetDword(key, L"number", 7);
    // 3000 units are 6000 bytes before the terminator, well over the limit.
    orvtest::RegistrySandbox::SetText(key, L"long", std::wstring(3000, L'x'));
    EXPECT_EQ(orv::ReadUserRegistryText(key, L"text"), L"C:\\Somewhere");
    // A value of another type is not converted to text; it reads as empty, just like an absent
    // one.
    EXPECT_EQ(orv::ReadUserRegistryText(key, L"number"), L"");
    EXPECT_EQ(orv::ReadUserRegistryText(key, L"long"), L"") << "larger than 4096 bytes";
    EXPECT_EQ(orv::ReadUserRegistryText(key, L"absent"), L"");
    EXPECT_EQ(orv::ReadUserRegistryText(L"Software\\orv\\Absent", L"text"), L"");
}

// A stored text without a terminator needs one unit of the buffer for the terminator added on
// reading. 2047 units fit a buffer of 2048, while 2048 units count as too long.
TEST(UserRegistry, TextsStoredWithoutTerminatorAreReadOnlyWhenTheyLeaveRoomForOne)
{
    // Wine reports success for an unterminated value that fills the buffer exactly; the text read
    // must still end inside the buffer, or count as too long.
    orvtest::RegistrySandbox registry;
    const wchar_t* key = L"Software\\orv\\FilePicker\\Test";
    const DWORD textUnits = DWORD(orv::kUserRegistryTextBytes / sizeof(wchar_t));
    const DWORD logUnits = 260; // the Log path's buffer, 520 bytes
    struct Case
    {
        const char* what;
        // The size is passed in wchar_t units, not bytes; 260 units are 520 bytes.
        DWORD bufferUnits;
        size_t storedUnits;
        bool read;
    } cases[] = {
        {"4,096 bytes, the Folders and Exe buffer", textUnits, textUnits, false},
        {"one unit less", textUnits, textUnits - 1, true},
        {"520 bytes, the Log buffer", logUnits, logUnits, false},
        {"one unit less", logUnits, logUnits - 1, true},
        {"short", logUnits, 5, true},
    };
    for (const Case& c : cases)
    {
        const std::wstring stored(c.storedUnits, L'q');
        orvtest::RegistrySandbox::SetUnterminatedText(key, L"value", stored);
        // A guard past the buffer shows a read or write beyond it.
        std::vector<wchar_t> buffer(c.bufferUnits + 1, L'#');
        // The buffer holds one unit more than the function is told about, and that last unit is
        // the guard.
        const bool read = orv::ReadUserRegistryText(key, L"value", buffer.data(), c.bufferUnits);
        EXPECT_EQ(read, c.read) << c.what;
        EXPECT_EQ(buffer[c.bufferUnits], L'#') << c.what;
        if (read)
        {
            // The search for the terminator is bounded by the whole vector. If none had been
            // written, the length would take in the guard and the comparison would fail instead of
            // running off the end.
            EXPECT_EQ(std::wstring(buffer.data(), wcsnlen(buffer.data(), buffer.size())), stored) << c.what;
        }
        // The overload that returns a string has the fixed limit of kUserRegistryTextBytes, so it
        // is compared only in the rows with that buffer size. It reports a text that is too long
        // as empty.
        if (c.bufferUnits == textUnits)
        {
            EXPECT_EQ(orv::ReadUserRegistryText(key, L"value"), c.read ? stored : L"") << c.what;
        }
    }
}

} // namespace
