// What a successful pick leaves behind: the folder under the client's key, the current directory and
// the recent documents.
#include "base/user_registry.h"
#include "folders/client_key.h"
#include "folders/remembered_folder.h"
#include "server/file_dialog.h"
#include "support/registry_sandbox.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <vector>

namespace
{

// Runs RememberPickedFolder on the settings of a FileDialog and a list of picked paths, then looks
// at what it left: the registry value under the client's key, the process's current directory and
// the .lnk files in the Recent folder. The fixture gives each test a registry sandbox and a
// temporary directory with two subfolders, and puts the current directory back afterwards. Links
// in Recent lie outside that directory, so the tests use file names unique to the run and delete
// the links themselves.
std::wstring RecentFolder()
{
    PWSTR path = nullptr;
    std::wstring text;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Recent, 0, nullptr, &path)))
        text = path;
    // The caller frees the buffer whether or not the call succeeded; CoTaskMemFree accepts the
    // null that a failure leaves.
    CoTaskMemFree(path);
    return text;
}

std::wstring CurrentDirectory()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, path);
    // On success n counts the characters without the terminator; a failed call returns 0 and gives
    // an empty text.
    return std::wstring(path, n);
}

class Remembered : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        startDirectory = CurrentDirectory();
        // Only the folders exist. The table test never creates its files, so storing a folder must
        // not depend on the picked file being there.
        CreateDirectoryW(dir.File(L"One").c_str(), nullptr);
        CreateDirectoryW(dir.File(L"Two").c_str(), nullptr);
    }
    void TearDown() override
    {
        // A test may have moved into dir. Windows holds a process's current directory open, so
        // leave it before dir's destructor runs, which is after TearDown.
        SetCurrentDirectoryW(startDirectory.c_str());
        CoUninitialize();
    }

    // A file name no other run has used, so its recent-documents link is this run's.
    std::wstring Unique(const wchar_t* stem)
    {
        return std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount()) + L".txt";
    }
    bool InRecent(const std::wstring& fileName)
    {
        return orvtest::FileExists(RecentFolder() + L"\\" + fileName + L".lnk");
    }

    orvtest::RegistrySandbox registry;
    orvtest::TempDir dir;
    std::wstring startDirectory;
};

TEST_F(Remembered, FolderOfTheFirstResultUnderTheClientKey)
{
    // The longest folder that is read back, and one unit more.
    std::wstring longest = L"C:\\" + std::wstring(orv::kUserRegistryTextBytes / sizeof(wchar_t) - 4, L'x');
    struct Case
    {
        const char* what;
        FILEOPENDIALOGOPTIONS options;
        std::vector<std::wstring> results;
        std::wstring stored; // empty: nothing stored
    } cases[] = {
        {"files: their folder",
         orv::kOpenDefaultOptions | FOS_DONTADDTORECENT,
         {dir.File(L"One\\a.txt"), dir.File(L"One\\b.txt")},
         dir.File(L"One")},
        {"only the first result decides",
         orv::kOpenDefaultOptions | FOS_DONTADDTORECENT,
         {dir.File(L"Two\\a.txt"), dir.File(L"One\\b.txt")},
         dir.File(L"Two")},
        {"a folder pick stores the folder itself",
         FOS_PICKFOLDERS | FOS_NOCHANGEDIR | FOS_DONTADDTORECENT,
         {dir.File(L"One")},
         dir.File(L"One")},
        {"a drive root keeps its slash", FOS_NOCHANGEDIR | FOS_DONTADDTORECENT, {L"C:\\a.txt"}, L"C:\\"},
        {"a name without a folder stores nothing", FOS_NOCHANGEDIR | FOS_DONTADDTORECENT, {L"a.txt"}, L""},
        {"no results, nothing", orv::kOpenDefaultOptions, {}, L""},
        {"the longest folder that reads back",
         FOS_NOCHANGEDIR | FOS_DONTADDTORECENT,
         {longest + L"\\a.txt"},
         longest},
        {"a folder too long to read back stores nothing",
         FOS_NOCHANGEDIR | FOS_DONTADDTORECENT,
         {longest + L"y\\a.txt"},
         L""},
    };
    for (const Case& c : cases)
    {
        for (bool withGuid : {false, true})
        {
            RegDeleteTreeW(HKEY_CURRENT_USER, orv::kFoldersKey);
            auto* dialog = new orv::FileDialog(false);
            if (withGuid)
                dialog->SetClientGuid({0xC0FFEE, 1, 2, {3}});
            dialog->SetOptions(c.options);
            orv::RememberPickedFolder(dialog->Parts().settings, c.results);

            std::wstring key = orv::ClientKey(dialog->Parts().settings);
            EXPECT_EQ(orv::ReadUserRegistryText(orv::kFoldersKey, key.c_str()), c.stored) << c.what;
            DWORD type = 0, bytes = 0;
            LSTATUS found = RegGetValueW(HKEY_CURRENT_USER, orv::kFoldersKey, key.c_str(),
                                         RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes);
            EXPECT_EQ(found == ERROR_SUCCESS, !c.stored.empty()) << c.what;
            if (!c.stored.empty())
            {
                EXPECT_EQ(type, DWORD(REG_SZ)) << c.what;
                EXPECT_EQ(bytes, (c.stored.size() + 1) * sizeof(wchar_t))
                    << c.what << ": terminator included";
            }
            EXPECT_EQ(CurrentDirectory(), startDirectory) << c.what << ": FOS_NOCHANGEDIR";
            dialog->Release();
        }
    }
}

TEST_F(Remembered, CurrentDirectoryFollowsOnlyWithoutNoChangeDir)
{
    auto* dialog = new orv::FileDialog(false);
    dialog->SetOptions(FOS_FILEMUSTEXIST | FOS_DONTADDTORECENT);
    orv::RememberPickedFolder(dialog->Parts().settings, {dir.File(L"Two\\x.txt")});
    // Compared without case, as Windows paths are, because the system may report the directory in
    // another case than the one it was given.
    EXPECT_EQ(_wcsicmp(CurrentDirectory().c_str(), dir.File(L"Two").c_str()), 0);
    dialog->Release();
}

TEST_F(Remembered, ResultsReachTheRecentDocumentsUnlessTheHostSaysNo)
{
    std::wstring added = Unique(L"added"), second = Unique(L"second"), kept = Unique(L"kept");
    auto* dialog = new orv::FileDialog(false);
    const orv::DialogSettings& settings = dialog->Parts().settings;
    orv::PathList results = {dir.File(L"One\\" + added), dir.File(L"Two\\" + second)};
    for (std::wstring_view path : results)
        CloseHandle(
            CreateFileW(std::wstring(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    orv::RememberPickedFolder(settings, results);
    EXPECT_TRUE(InRecent(added));
    EXPECT_TRUE(InRecent(second));

    dialog->SetOptions(settings.options() | FOS_DONTADDTORECENT);
    results = {dir.File(L"One\\" + kept)};
    CloseHandle(
        CreateFileW(std::wstring(results[0]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    orv::RememberPickedFolder(settings, results);
    EXPECT_FALSE(InRecent(kept));
    EXPECT_EQ(orv::ReadUserRegistryText(orv::kFoldersKey, orv::ClientKey(settings).c_str()), dir.File(L"One"))
        << "the folder is stored all the same";
    dialog->Release();

    for (const std::wstring& name : {added, second})
        DeleteFileW((RecentFolder() + L"\\" + name + L".lnk").c_str());
}

TEST_F(Remembered, OnlyTheFirstResultsReachTheRecentDocuments)
{
    // One more than the bound. The shell keeps only its newest entries (Wine drops the oldest of
    // these), so the last one within the bound must be there and the one after it must not.
    const size_t bound = orv::kRecentDocumentsAdded;
    auto* dialog = new orv::FileDialog(false);
    std::vector<std::wstring> names;
    orv::PathList results;
    // Runs to bound inclusive, which makes bound + 1 files. With a bound of 10, names[9] must have
    // a link and names[10] must not.
    for (size_t i = 0; i <= bound; ++i)
    {
        names.push_back(Unique((L"many" + std::to_wstring(i)).c_str()));
        results.push_back(dir.File(L"One\\" + names.back()));
        const std::wstring path(results.back());
        CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    orv::RememberPickedFolder(dialog->Parts().settings, results);
    EXPECT_TRUE(InRecent(names[bound - 1]));
    EXPECT_FALSE(InRecent(names[bound]));
    // Names whose link was dropped or never made are tried too; DeleteFileW just fails on those
    // and the result is ignored.
    for (const std::wstring& name : names)
        DeleteFileW((RecentFolder() + L"\\" + name + L".lnk").c_str());
    dialog->Release();
}

} // namespace
