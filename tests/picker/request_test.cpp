// The setup messages that open the picker, byte for byte.
#include "picker/request.h"
#include "server/file_dialog.h"
#include "shell/shell_items.h"
#include "support/fake_item.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The test program's file name without its folder, which the batches are expected to carry after
// "client". Each wide character is cut to one byte, which is exact for an ASCII name, so the test
// program needs one.
std::string Client()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // GetModuleFileNameW gives a full path here, so there is a backslash to find; wcsrchr stops at
    // the last one and the 1 steps past it.
    std::wstring name = wcsrchr(path, L'\\') + 1;
    return std::string(name.begin(), name.end());
}

// The host's width follows its owner window, whose handle has that width.
const std::string kHost = sizeof(void*) == 8 ? "host\t64" : "host\t32";

// Builds the messages straight from the dialog's state, with no Show and no pipe. Parts() refers
// to that state rather than to a snapshot of its own: what a test writes through
// dialog->Parts().results is in the batch built here from another Parts().
std::string Batch(orv::FileDialog* dialog, HWND owner)
{
    orv::DialogParts parts = dialog->Parts();
    return orv::RequestBatch(parts.settings, parts.results, owner);
}

class Request : public ::testing::Test
{
  protected:
    // S_FALSE, for a thread whose apartment exists already, passes as well; it too has to be
    // matched by the CoUninitialize in TearDown.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// The whole batch is compared as one string, so the order of the messages and the LF after each
// count as much as their fields. No type index is set, and "type" still goes out, as 1.
TEST_F(Request, ExampleOfAnOpenDialog)
{
    auto* dialog = new orv::FileDialog(false);
    const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"All", L"*.*"}};
    dialog->SetTitle(L"Open a file");
    dialog->SetFileTypes(2, types);
    // The folder of the "folder" message comes from the run that is starting, not from a setter of
    // the dialog. Without this call the message would be there with an empty field, as in the bare
    // dialog below.
    dialog->Parts().results.StartRun(L"C:\\Users\\me\\Documents");
    // The owner goes out in decimal: 0x1A2 is 256 + 160 + 2 = 418. The options go out in hex
    // without a prefix. Each backslash of the folder is doubled, and the literal doubles it again
    // for C++.
    EXPECT_EQ(Batch(dialog, reinterpret_cast<HWND>(0x1A2)), "protocol\t2\n"
                                                            "mode\topen\n"
                                                            "client\t" +
                                                                Client() +
                                                                "\n"
                                                                "owner\t418\n" +
                                                                kHost +
                                                                "\n"
                                                                "options\t1808\n"
                                                                "title\tOpen a file\n"
                                                                "folder\tC:\\\\Users\\\\me\\\\Documents\n"
                                                                "filename\t\n"
                                                                "types\tText\t*.txt\tAll\t*.*\n"
                                                                "type\t1\n");
    dialog->Release();
}

// "folder" and "filename" are sent even when they have nothing to say, with an empty field, while
// "title", "types" and "type" are left out altogether. A null owner is sent as 0.
TEST_F(Request, BareDialogSendsOnlyWhatIsAlwaysSent)
{
    auto* dialog = new orv::FileDialog(true);
    dialog->SetTitle(L"");
    EXPECT_EQ(Batch(dialog, nullptr), "protocol\t2\n"
                                      "mode\tsave\n"
                                      "client\t" +
                                          Client() +
                                          "\n"
                                          "owner\t0\n" +
                                          kHost +
                                          "\n"
                                          "options\t880a\n"
                                          "folder\t\n"
                                          "filename\t\n");
    dialog->Release();
}

// An index the host chose before its types is kept as it was, as the host set it; the file manager is
// told so and holds it to the list itself.
TEST_F(Request, TypeSetBeforeTheListIsSentAsSet)
{
    // Two types, so 2 is the last index within the list and 5 lies beyond it. 0 is the one index
    // that is not sent as given: it goes out as 1.
    const COMDLG_FILTERSPEC types[] = {{L"A", L"*.a"}, {L"B", L"*.b"}};
    struct Case
    {
        UINT index;
        const char* sent;
    } cases[] = {{0, "type\t1"}, {2, "type\t2"}, {5, "type\t5"}};
    for (const Case& c : cases)
    {
        auto* dialog = new orv::FileDialog(false);
        // The order of these two calls is the point of the test: at the time of the index there is
        // no list to hold it to, and the list that follows must not change it.
        dialog->SetFileTypeIndex(c.index);
        dialog->SetFileTypes(2, types);
        std::string batch = Batch(dialog, nullptr);
        // Searching for both lines together shows that "type" comes right after "types". The LF at
        // the end keeps "type\t5" from matching a longer number such as 50.
        EXPECT_NE(batch.find("types\tA\t*.a\tB\t*.b\n" + std::string(c.sent) + "\n"), std::string::npos)
            << c.index << ": " << batch;
        dialog->Release();
    }
}

// Each optional message once, with values that need converting on the way: a tab inside a text, a
// letter outside ASCII, an owner with its high bits set, and places whose paths cannot go out as
// they are.
TEST_F(Request, EverythingSet)
{
    orvtest::TempDir dir;
    CreateDirectoryW(dir.File(L"Top").c_str(), nullptr);
    CreateDirectoryW(dir.File(L"Bottom").c_str(), nullptr);
    orv::ComPtr<IShellItem> top = orv::PathToItem(dir.File(L"Top"));
    orv::ComPtr<IShellItem> bottom = orv::PathToItem(dir.File(L"Bottom"));
    // No path is set on this one, so no "place" line may appear for it. The relative path "Top"
    // below is dropped likewise.
    orvtest::FakeItem virtualPlace;
    orvtest::FakeItem verbatimPlace;
    // The prefix, the ".." step and the trailing backslash all have to go: what is sent is the
    // plain path of Bottom, the same as for the real item. The two lines for Bottom also show that
    // a repeated path is not merged.
    verbatimPlace.fileSystemPath = L"\\\\?\\" + dir.File(L"Top\\..\\Bottom\\");
    orvtest::FakeItem relativePlace;
    relativePlace.fileSystemPath = L"Top";
    const COMDLG_FILTERSPEC types[] = {{L"A", L"*.a"}, {L"B", L"*.b"}, {L"C\tc", L"*.c"}};

    auto* dialog = new orv::FileDialog(true);
    // This replaces the options the dialog started with, so FOS_PICKFOLDERS, 0x20, is all that is
    // sent: "20".
    dialog->SetOptions(FOS_PICKFOLDERS);
    dialog->SetTitle(L"Save\tit");
    dialog->SetOkButtonLabel(L"Keep");
    dialog->SetCancelButtonLabel(L"Drop");
    dialog->SetFileNameLabel(L"Name:");
    dialog->SetDefaultExtension(L".txt");
    dialog->SetFileTypes(3, types);
    dialog->SetFileTypeIndex(3);
    // Places go out in the order they were added, not grouped by position, so this one stays
    // first. The last field of "place" is 1 for FDAP_BOTTOM and 0 for FDAP_TOP, the reverse of the
    // enum's own values.
    dialog->AddPlace(bottom.Get(), FDAP_BOTTOM);
    dialog->AddPlace(&virtualPlace, FDAP_TOP);
    dialog->AddPlace(top.Get(), FDAP_TOP);
    dialog->AddPlace(&verbatimPlace, FDAP_TOP);
    dialog->AddPlace(&relativePlace, FDAP_TOP);
    dialog->SetNavigationRoot(top.Get());
    dialog->Parts().results.StartRun(L"D:\\\u00e9");
    dialog->SetFileName(L"a.txt");

    std::vector<std::string> lines;
    // The handle as an unsigned number of its own width: a 32-bit host's high handles stay positive.
    std::string batch = Batch(dialog, reinterpret_cast<HWND>(~uintptr_t(1)));
    // Takes what stands before each LF. Text after the last LF would not become a line, so finding
    // "navroot" in the list also shows that the last message is terminated.
    for (size_t start = 0, end; (end = batch.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(batch.substr(start, end - start));
    // The wire's form of a path, for the temporary folder whose name is known only at run time. It
    // doubles backslashes and cuts the rest to one byte each, so it suits ASCII paths; the
    // accented folder is spelled out in UTF-8 below instead.
    auto escaped = [](const std::wstring& path) {
        std::string out;
        for (wchar_t c : path)
            out += c == L'\\' ? std::string("\\\\") : std::string(1, char(c));
        return out;
    };
    // ~uintptr_t(1) is two less than 2^64, or than 2^32 in a 32-bit build, which gives the two
    // owner numbers. The tab in the title and in the third type's name arrives as a backslash and
    // a "t", so it does not start a new field.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "protocol\t2",
                         "mode\tsave",
                         "client\t" + Client(),
                         sizeof(HWND) == 8 ? "owner\t18446744073709551614" : "owner\t4294967294",
                         kHost,
                         "options\t20",
                         "title\tSave\\tit",
                         "ok\tKeep",
                         "cancel\tDrop",
                         "namelabel\tName:",
                         "defext\t.txt",
                         "folder\tD:\\\\\xc3\xa9",
                         "filename\ta.txt",
                         "types\tA\t*.a\tB\t*.b\tC\\tc\t*.c",
                         "type\t3",
                         "place\t" + escaped(dir.File(L"Bottom")) + "\t1",
                         "place\t" + escaped(dir.File(L"Top")) + "\t0",
                         "place\t" + escaped(dir.File(L"Bottom")) + "\t0",
                         "navroot\t" + escaped(dir.File(L"Top")),
                     }))
        << "a place without a path of the wire's form is left out, one of another form goes in that form";
    dialog->Release();
}

} // namespace
