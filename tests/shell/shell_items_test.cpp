// Path texts to shell items and back, item arrays over path lists, and texts in task memory. The
// library double stands in for the shell's library object for the whole program, as a system with
// libraries would have one, so every item below also passes the library step.
#include "shell/shell_items.h"
#include "support/fake_item.h"
#include "support/shell_library_double/shell_library_double.h"
#include "support/shell_item_probes.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>

using orv::ComPtr;
using orvtest::KnownFolderItem;
using orvtest::NameOf;
using orvtest::RefsOf;

namespace
{

// Runs once around the whole program: COM is initialised and the double registered before the
// first test, and both are undone after the last one.
class ComAndLibraryEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        // SUCCEEDED also accepts S_FALSE, the answer when the thread already has COM initialised.
        // Either success needs the matching CoUninitialize in TearDown. On failure the assertion
        // returns before anything is registered.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        registration = std::make_unique<orvtest::ShellLibraryRegistration>();
    }
    void TearDown() override
    {
        // Reverses the order of SetUp, so the registration is undone while COM is still
        // initialised on this thread.
        registration.reset();
        CoUninitialize();
    }

    // Held by pointer so that it can begin after CoInitializeEx and end before CoUninitialize,
    // instead of living as long as the environment object.
    std::unique_ptr<orvtest::ShellLibraryRegistration> registration;
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new ComAndLibraryEnvironment);

// Under Wine neither the parsing-name route nor SHSimpleIDListFromPath make anything of these.
const wchar_t kNoItem[] = L"\\\\?\\";
const wchar_t kNoItemEither[] = L"\\\\";

class ShellItems : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CloseHandle(
            CreateFileW(dir.File(L"a.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        CreateDirectoryW(dir.File(L"Sub").c_str(), nullptr);
    }

    // "@" stands for the test's folder.
    std::wstring Expand(const std::wstring& text) const
    {
        // Only the first "@" is replaced, and text without one comes back unchanged. So "@\\a.txt"
        // becomes the folder's path followed by "\\a.txt", while "::thispc" and the empty text
        // pass through and can share tables with real paths.
        size_t at = text.find(L'@');
        return at == std::wstring::npos ? text : text.substr(0, at) + dir.path() + text.substr(at + 1);
    }
    // Asks the shell directly and not the code under test, which gives the tests an independent
    // item to compare with. The HRESULT is dropped: a failure shows as a null item, so callers
    // must check for that.
    ComPtr<IShellItem> Parsed(const std::wstring& text) const
    {
        ComPtr<IShellItem> item;
        SHCreateItemFromParsingName(Expand(text).c_str(), nullptr, IID_PPV_ARGS(&item));
        return item;
    }

    orvtest::TempDir dir;
};

TEST_F(ShellItems, PathToItem)
{
    ASSERT_EQ(Parsed(L"@\\new.txt"), nullptr)
        << "the new name must not parse, or the last route goes untested";
    struct Case
    {
        const wchar_t* path;
        const wchar_t* expected; // NameOf the item; null: no item
    } cases[] = {
        {L"", L"thispc"},       {L"::thispc", L"thispc"},       {L"@\\a.txt", L"@\\a.txt"},
        {L"@\\Sub", L"@\\Sub"}, {L"@\\new.txt", L"@\\new.txt"}, {kNoItem, nullptr},
    };
    for (const Case& c : cases)
    {
        ComPtr<IShellItem> item = orv::PathToItem(Expand(c.path));
        if (!c.expected)
        {
            EXPECT_EQ(item, nullptr) << Expand(c.path);
            continue;
        }
        ASSERT_NE(item, nullptr) << Expand(c.path);
        EXPECT_EQ(NameOf(item.Get()), Expand(c.expected)) << Expand(c.path);
        EXPECT_EQ(RefsOf(item.Get()), 1u) << "the caller holds the only reference";
    }
}

TEST_F(ShellItems, PathToItemKnowsOnlyTheLowerCaseWord)
{
    // Both spellings differ from "::thispc" only in case, so matching that word without regard to
    // case would fail the checks below.
    for (const wchar_t* word : {L"::ThisPC", L"::THISPC"})
    {
        ComPtr<IShellItem> item = orv::PathToItem(word);
        ComPtr<IShellItem> parsed = Parsed(word);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(parsed, nullptr);
        EXPECT_NE(NameOf(item.Get()), L"thispc");
        // Starts at 1 so that the 0 expected below has to come from Compare.
        int order = 1;
        EXPECT_EQ(item->Compare(parsed.Get(), SICHINT_CANONICAL, &order), S_OK);
        EXPECT_EQ(order, 0) << "the parsing-name route's item";
    }
}

TEST_F(ShellItems, ItemToPathWithoutALibrary)
{
    // Makes the double accept no item as a library. The state belongs to the double and outlasts a
    // test, so it is set here and not assumed.
    ShellLibraryDoubleAccept(nullptr, nullptr);
    ComPtr<IShellItem> file = Parsed(L"@\\a.txt");
    ComPtr<IShellItem> computer = KnownFolderItem(FOLDERID_ComputerFolder);
    ComPtr<IShellItem> controlPanel = KnownFolderItem(FOLDERID_ControlPanelFolder);
    ComPtr<IShellItem> recycleBin = KnownFolderItem(FOLDERID_RecycleBinFolder);
    // Gives no name of any kind, and counts its references so that a leak shows at the end.
    orvtest::FakeItem nameless;
    // A null item here would quietly turn its row into a repeat of the "null" row, so the setup is
    // checked first.
    ASSERT_TRUE(file && computer && controlPanel && recycleBin);
    struct Case
    {
        const char* what;
        IShellItem* item;
        const wchar_t* expected;
    } cases[] = {
        {"null", nullptr, L""},
        {"file", file.Get(), L"@\\a.txt"},
        {"computer folder", computer.Get(), L"::thispc"},
        // Its parsing name starts with the computer folder's.
        {"control panel", controlPanel.Get(), L""},
        {"recycle bin", recycleBin.Get(), L""},
        {"no name of any kind", &nameless, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orv::ItemToPath(c.item), Expand(c.expected)) << c.what;
    // Trying an item as a library may create a library object, and none may survive the call, even
    // when loading was refused.
    EXPECT_EQ(ShellLibraryDoubleLiveObjects(), 0);
    EXPECT_EQ(nameless.refs, 1);
}

TEST_F(ShellItems, ItemToPathOfALibraryIsItsDefaultSaveFolder)
{
    ASSERT_TRUE(static_cast<ComAndLibraryEnvironment*>(environment)->registration->registered());
    ComPtr<IShellLibrary> probe;
    ASSERT_TRUE(
        SUCCEEDED(CoCreateInstance(CLSID_ShellLibrary, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&probe))))
        << "the library double is not reachable through COM";
    probe.Reset();

    ComPtr<IShellItem> file = Parsed(L"@\\a.txt");
    ComPtr<IShellItem> saveFolder = Parsed(L"@\\Sub");
    ComPtr<IShellItem> computer = KnownFolderItem(FOLDERID_ComputerFolder);
    ComPtr<IShellItem> controlPanel = KnownFolderItem(FOLDERID_ControlPanelFolder);
    ComPtr<IShellItem> recycleBin = KnownFolderItem(FOLDERID_RecycleBinFolder);
    orvtest::FakeItem library;
    ASSERT_TRUE(file && saveFolder && computer && controlPanel && recycleBin);
    struct Case
    {
        const char* what;
        IShellItem* item;       // asked for its path
        IShellItem* library;    // the item the double loads as a library
        IShellItem* saveFolder; // its default save folder; null: it has none
        const wchar_t* expected;
    } cases[] = {
        {"library", &library, &library, saveFolder.Get(), L"@\\Sub"},
        {"virtual folder loaded as library", recycleBin.Get(), recycleBin.Get(), saveFolder.Get(), L"@\\Sub"},
        {"a file-system path comes first", file.Get(), file.Get(), saveFolder.Get(), L"@\\a.txt"},
        {"library without a save folder", &library, &library, nullptr, L""},
        {"save folder without a path", &library, &library, controlPanel.Get(), L""},
        {"library that names itself", &library, &library, &library, L""},
        {"computer folder, no library", computer.Get(), &library, saveFolder.Get(), L"::thispc"},
        {"computer folder, library gives nothing", computer.Get(), computer.Get(), nullptr, L"::thispc"},
    };
    for (const Case& c : cases)
    {
        ShellLibraryDoubleAccept(c.library, c.saveFolder);
        ULONG saveFolderRefs = RefsOf(saveFolder.Get());
        long libraryRefs = library.refs;

        EXPECT_EQ(orv::ItemToPath(c.item), Expand(c.expected)) << c.what;

        EXPECT_EQ(ShellLibraryDoubleLiveObjects(), 0) << c.what << ": the library object is released";
        EXPECT_EQ(RefsOf(saveFolder.Get()), saveFolderRefs) << c.what << ": the save folder is released";
        EXPECT_EQ(library.refs, libraryRefs) << c.what;
    }
    ShellLibraryDoubleAccept(nullptr, nullptr);
    EXPECT_EQ(library.refs, 1);
}

TEST_F(ShellItems, PathsToItemArray)
{
    struct Case
    {
        const char* what;
        std::vector<std::wstring> paths;
        HRESULT hr;
        std::vector<std::wstring> names;
    } cases[] = {
        {"empty list", {}, E_UNEXPECTED, {}},
        {"no path yields an ID list", {kNoItem, kNoItemEither}, E_FAIL, {}},
        {"one path without an item fails the whole array, none is dropped",
         {L"@\\Sub", kNoItem, L"@\\new.txt"},
         E_FAIL,
         {}},
        {"order kept",
         {L"@\\Sub", L"@\\new.txt", L"::thispc", L"@\\a.txt"},
         S_OK,
         {L"@\\Sub", L"@\\new.txt", L"thispc", L"@\\a.txt"}},
        {"one path", {L"@\\a.txt"}, S_OK, {L"@\\a.txt"}},
    };
    for (Case& c : cases)
    {
        for (std::wstring& path : c.paths)
            path = Expand(path);
        for (std::wstring& name : c.names)
            name = Expand(name);
        IShellItemArray* out = reinterpret_cast<IShellItemArray*>(0x1);
        EXPECT_EQ(orv::PathsToItemArray(c.paths, &out), c.hr) << c.what;
        if (FAILED(c.hr))
        {
            EXPECT_EQ(out, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(out, nullptr) << c.what;
        ComPtr<IShellItemArray> items = orvtest::Adopt(out);
        EXPECT_EQ(orvtest::NamesOf(items.Get()), c.names) << c.what;
        EXPECT_EQ(RefsOf(items.Get()), 1u) << c.what;
    }
    EXPECT_EQ(orv::PathsToItemArray({}, nullptr), E_POINTER);
    EXPECT_EQ(orv::PathsToItemArray({dir.path()}, nullptr), E_POINTER);
}

// Paths that share a folder reach their items the short way: each item must still name its own path
// (a short name as its long form), whatever the order of folders, a root's child and a missing file.
TEST_F(ShellItems, PathsSharingAFolderEachNameTheirOwn)
{
    const std::wstring longFile = dir.File(L"a file with a long name.txt");
    const std::wstring longFolder = dir.File(L"a folder with a long name");
    CloseHandle(CreateFileW(longFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(CreateDirectoryW(longFolder.c_str(), nullptr));
    const std::wstring inLongFolder = longFolder + L"\\b.txt";
    const std::wstring sameLeaf = dir.File(L"b.txt");
    for (const std::wstring& file : {inLongFolder, sameLeaf})
        CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    wchar_t buffer[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameW(longFile.c_str(), buffer, MAX_PATH), 0u);
    const std::wstring shortFile = buffer;
    ASSERT_NE(GetShortPathNameW(inLongFolder.c_str(), buffer, MAX_PATH), 0u);
    const std::wstring inShortFolder = buffer;
    ASSERT_NE(shortFile, longFile);
    ASSERT_NE(inShortFolder, inLongFolder);
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);

    const std::vector<std::wstring> paths = {
        dir.File(L"a.txt"),   shortFile, dir.File(L"Sub"), inShortFolder, sameLeaf, dir.File(L"A.TXT"),
        dir.File(L"new.txt"), windows,   inLongFolder,     sameLeaf};
    const std::vector<std::wstring> expected = {
        dir.File(L"a.txt"),   longFile, dir.File(L"Sub"), inLongFolder, sameLeaf, dir.File(L"a.txt"),
        dir.File(L"new.txt"), windows,  inLongFolder,     sameLeaf};
    ComPtr<IShellItemArray> items;
    ASSERT_EQ(orv::PathsToItemArray(paths, &items), S_OK);
    const std::vector<std::wstring> names = orvtest::NamesOf(items.Get());
    ASSERT_EQ(names.size(), expected.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(CompareStringOrdinal(names[i].c_str(), -1, expected[i].c_str(), -1, TRUE), CSTR_EQUAL)
            << paths[i] << " named " << names[i];
}

// A folder holding many of the paths is listed once: each item still names its own path, hidden or
// not, in any order and case, and a name the system trims ("x.txt.") is no listed "x.txt".
TEST_F(ShellItems, PathsOfAListedFolderEachNameTheirOwn)
{
    std::vector<std::wstring> files;
    for (int i = 0; i < 12; ++i)
    {
        files.push_back(dir.File(L"f" + std::to_wstring(i) + L".txt"));
        CloseHandle(CreateFileW(files.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                i == 5 ? FILE_ATTRIBUTE_HIDDEN : 0, nullptr));
    }
    std::vector<std::wstring> paths(files.rbegin(), files.rend());
    paths.push_back(dir.File(L"F3.TXT"));
    paths.push_back(dir.File(L"Sub"));
    std::vector<std::wstring> expected = paths;
    expected[expected.size() - 2] = files[3];
    ComPtr<IShellItemArray> items;
    ASSERT_EQ(orv::PathsToItemArray(paths, &items), S_OK);
    const std::vector<std::wstring> names = orvtest::NamesOf(items.Get());
    ASSERT_EQ(names.size(), expected.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(CompareStringOrdinal(names[i].c_str(), -1, expected[i].c_str(), -1, TRUE), CSTR_EQUAL)
            << paths[i] << " named " << names[i];

    paths.push_back(files[0] + L".");
    IShellItemArray* out = reinterpret_cast<IShellItemArray*>(0x1);
    EXPECT_EQ(orv::PathsToItemArray(paths, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
}

// A folder read once for many paths gives each the attributes GetFileAttributesW gives, for names it
// read (hidden, any case), names it did not (short, trimmed, missing) and a folder too large to read.
TEST_F(ShellItems, FolderPlanGivesEachPathItsOwnAttributes)
{
    const std::wstring longFile = dir.File(L"a file with a long name.txt");
    CloseHandle(CreateFileW(longFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN,
                            nullptr));
    wchar_t buffer[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameW(longFile.c_str(), buffer, MAX_PATH), 0u);
    const std::wstring big = dir.File(L"big");
    ASSERT_TRUE(CreateDirectoryW(big.c_str(), nullptr));
    for (int i = 0; i < 80; ++i)
        CloseHandle(CreateFileW((big + L"\\" + std::to_wstring(i)).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, i == 1 ? FILE_ATTRIBUTE_READONLY : 0, nullptr));
    const std::vector<std::wstring> paths = {
        dir.File(L"a.txt"),  dir.File(L"A.TXT"), longFile,          buffer,
        dir.File(L"a.txt."), dir.File(L"Sub"),   dir.File(L"gone"), big + L"\\0",
        big + L"\\1",        big + L"\\2",       big + L"\\3",      big + L"\\missing"};
    orv::FolderPlan plan(paths);
    for (const std::wstring& path : paths)
        EXPECT_EQ(plan.Attributes(path), GetFileAttributesW(path.c_str())) << path;
    EXPECT_TRUE(plan.Listable(dir.path()));
    EXPECT_FALSE(plan.Listable(big)) << "80 entries for 5 paths";
}

TEST(CopyToTaskMemory, CopiesTheTextWithItsTerminator)
{
    // Empty text must still give an allocated string holding just the terminator, not a null
    // pointer. The other text has a space and a character outside ASCII.
    for (std::wstring text : {std::wstring(), std::wstring(L"C:\\x y\\\u00e9.txt")})
    {
        LPWSTR out = nullptr;
        ASSERT_EQ(orv::CopyToTaskMemory(text, &out), S_OK);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::wstring(out), text);
        // The copy belongs to the caller, who frees it with the task allocator.
        CoTaskMemFree(out);
    }
    EXPECT_EQ(orv::CopyToTaskMemory(L"x", nullptr), E_POINTER);
}

} // namespace
