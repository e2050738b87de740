// The file manager is 64-bit; a 32-bit host's System32 is SysWOW64. Paths crossing between them must
// name the same file on both sides. Built for both bitnesses: the same checks hold in a 64-bit host,
// where nothing is mapped.
#include "shell/shell_items.h"
#include "shell/wow64_paths.h"
#include "support/com_apartment.h"
#include "support/shell_item_probes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orv::ComPtr;

namespace
{

bool IsWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::wstring WindowsDir()
{
    wchar_t buffer[MAX_PATH];
    return std::wstring(buffer, GetSystemWindowsDirectoryW(buffer, MAX_PATH));
}

// The file's size and first bytes, read as this process sees the path or as the 64-bit file
// manager does (redirection off); empty when it cannot be read.
std::string Fingerprint(const std::wstring& path, bool asFileManager)
{
    PVOID redirection = nullptr;
    bool disabled = asFileManager && IsWow64() && Wow64DisableWow64FsRedirection(&redirection);
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (disabled)
        Wow64RevertWow64FsRedirection(redirection);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    char bytes[4096];
    DWORD got = 0;
    ReadFile(file, bytes, sizeof bytes, &got, nullptr);
    std::string print = std::to_string(GetFileSize(file, nullptr)) + ":" + std::string(bytes, got);
    CloseHandle(file);
    return print;
}

TEST(Wow64Paths, Mappings)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* hostView;
        const wchar_t* pickerView;
    } cases[] = {
        {L"C:\\Windows\\System32\\kernel32.dll", L"C:\\Windows\\Sysnative\\kernel32.dll",
         L"C:\\Windows\\SysWOW64\\kernel32.dll"},
        {L"c:\\windows\\system32", L"c:\\windows\\Sysnative", L"c:\\windows\\SysWOW64"},
        {L"C:\\Windows\\System32\\", L"C:\\Windows\\Sysnative\\", L"C:\\Windows\\SysWOW64\\"},
        {L"C:\\Windows/System32/a", L"C:\\Windows\\Sysnative/a", L"C:\\Windows\\SysWOW64/a"},
        {L"C:\\Windows\\Sysnative\\a.dll", L"C:\\Windows\\Sysnative\\a.dll", L"C:\\Windows\\System32\\a.dll"},
        {L"C:\\Windows\\sysnative", L"C:\\Windows\\sysnative", L"C:\\Windows\\System32"},
        // Folders Windows does not redirect: the host's System32 there is the real one.
        {L"C:\\Windows\\System32\\drivers\\etc\\hosts", L"C:\\Windows\\Sysnative\\drivers\\etc\\hosts",
         L"C:\\Windows\\System32\\drivers\\etc\\hosts"},
        {L"C:\\Windows\\System32\\spool", L"C:\\Windows\\Sysnative\\spool", L"C:\\Windows\\System32\\spool"},
        {L"C:\\Windows\\System32\\CatRoot2\\x", L"C:\\Windows\\Sysnative\\CatRoot2\\x",
         L"C:\\Windows\\System32\\CatRoot2\\x"},
        {L"C:\\Windows\\System32\\drivers\\a.sys", L"C:\\Windows\\Sysnative\\drivers\\a.sys",
         L"C:\\Windows\\SysWOW64\\drivers\\a.sys"},
        {L"C:\\Windows\\System32\\spooler", L"C:\\Windows\\Sysnative\\spooler",
         L"C:\\Windows\\SysWOW64\\spooler"},
        // A verbatim prefix stays; what follows it is mapped as the plain form is.
        {L"\\\\?\\C:\\Windows\\System32\\orv.exe", L"\\\\?\\C:\\Windows\\Sysnative\\orv.exe",
         L"\\\\?\\C:\\Windows\\SysWOW64\\orv.exe"},
        {L"\\\\?\\UNC\\C:\\Windows\\System32", nullptr, nullptr},
        // Only whole names count, and only in the Windows folder.
        {L"C:\\Windows\\System32x\\a", nullptr, nullptr},
        {L"C:\\Windows\\SysWOW64\\a", nullptr, nullptr},
        {L"C:\\WindowsOld\\System32\\a", nullptr, nullptr},
        {L"D:\\Windows\\System32\\a", nullptr, nullptr},
        {L"C:\\Users\\Windows\\System32", nullptr, nullptr},
        {L"C:\\Windows", nullptr, nullptr},
        {L"C:\\Windows\\", nullptr, nullptr},
        {L"::thispc", nullptr, nullptr},
        {L"", nullptr, nullptr},
    };
    for (const wchar_t* windows : {L"C:\\Windows", L"C:\\Windows\\"})
    {
        for (const Case& c : cases)
        {
            std::wstring path = c.path;
            EXPECT_EQ(orv::Wow64HostView(path, windows), c.hostView ? c.hostView : path)
                << path << " in " << windows;
            EXPECT_EQ(orv::Wow64PickerView(path, windows), c.pickerView ? c.pickerView : path)
                << path << " in " << windows;
        }
    }
}

TEST(Wow64Paths, APickedSystemFileIsTheOneTheFileManagerShowed)
{
    std::wstring picked = WindowsDir() + L"\\System32\\kernel32.dll";
    std::string shown = Fingerprint(picked, true);
    ASSERT_FALSE(shown.empty());
    if (IsWow64())
    {
        ASSERT_NE(Fingerprint(picked, false), shown) << "the host's System32 should be another folder";
    }

    ComPtr<IShellItem> item = orv::PathToItem(picked);
    std::wstring hostPath = orvtest::DisplayNameOf(item.Get(), SIGDN_FILESYSPATH);
    EXPECT_EQ(Fingerprint(hostPath, false), shown) << hostPath;
    // GetResult's item names the path in the host's view.
    std::wstring resultPath = orvtest::DisplayNameOf(orv::NamingItem(picked).Get(), SIGDN_FILESYSPATH);
    EXPECT_EQ(Fingerprint(resultPath, false), shown) << resultPath;

    ComPtr<IShellItemArray> items;
    ASSERT_EQ(orv::PathsToItemArray({picked, WindowsDir() + L"\\win.ini"}, &items), S_OK);
    std::vector<std::wstring> names = orvtest::NamesOf(items.Get());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Fingerprint(names[0], false), shown) << names[0];
    EXPECT_EQ(names[1], WindowsDir() + L"\\win.ini");
}

TEST(Wow64Paths, AHostsSystemFolderReachesTheFileManagerAsTheHostSawIt)
{
    for (const wchar_t* tail : {L"\\System32", L"\\System32\\drivers\\etc"})
    {
        std::wstring folder = WindowsDir() + tail;
        // Wine's shell does not parse drivers\etc; a simple ID list names it as well.
        PIDLIST_ABSOLUTE list = SHSimpleIDListFromPath(folder.c_str());
        ComPtr<IShellItem> item;
        ASSERT_EQ(SHCreateItemFromIDList(list, IID_PPV_ARGS(&item)), S_OK) << folder;
        CoTaskMemFree(list);
        std::wstring sent = orv::ItemToPath(item.Get());
        const wchar_t* file = wcscmp(tail, L"\\System32") == 0 ? L"\\kernel32.dll" : L"\\hosts";
        std::string seen = Fingerprint(folder + file, false);
        ASSERT_FALSE(seen.empty()) << folder << file;
        EXPECT_EQ(Fingerprint(sent + file, true), seen) << sent;
    }
}

} // namespace
