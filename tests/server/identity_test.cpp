// Dialogs obtained the way applications get them, through COM: which module serves them, their
// identity through every interface, and the interfaces each mode refuses.
#include "support/log_lines.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace
{

// A second id for the customize interface: asking for it must give the same pointer as
// IID_IFileDialogCustomize.
const IID kCustomizeAlt = {0x8016B7B3, 0x3D49, 0x4504, {0xA0, 0xAA, 0x2A, 0x37, 0x49, 0x4E, 0x60, 0x6F}};

// One log file for the whole program: the library reads its log path once per process.
class ComEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        // Runs before the first test, so the path is set before COM loads the library and it reads
        // the variable.
        SetEnvironmentVariableW(L"ORVPICK_LOG", LogPath().c_str());
        // SUCCEEDED also accepts S_FALSE, which means COM was already initialized on this thread
        // and still needs its CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override { CoUninitialize(); }

    static const std::wstring& LogPath()
    {
        // Made on first use and kept until the program exits, so the folder is there for whichever
        // caller comes first and for all tests.
        static orvtest::TempDir dir;
        static std::wstring path = dir.File(L"log.txt");
        return path;
    }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// The log lines written since the object was made.
class LogWatch
{
  public:
    // Remembers the length of the log, and Lines returns the text after it. This relies on the log
    // only growing while the object lives.
    LogWatch() : start_(orvtest::LogTextOf(ComEnvironment::LogPath()).size()) {}
    std::string Lines() const { return orvtest::LogTextOf(ComEnvironment::LogPath()).substr(start_); }

  private:
    size_t start_;
};

// The two entries mirror each other: the interface one mode offers is the one the other refuses.
struct Mode
{
    const char* name;
    CLSID clsid;
    IID primary; // the dialog interface this mode offers
    IID refused; // the one it does not
};

const Mode kModes[] = {
    {"open", CLSID_FileOpenDialog, IID_IFileOpenDialog, IID_IFileSaveDialog},
    {"save", CLSID_FileSaveDialog, IID_IFileSaveDialog, IID_IFileOpenDialog},
};

// Returns an empty pointer if COM cannot make the dialog, so callers assert on it before use.
ComPtr<IUnknown> Create(const Mode& mode)
{
    ComPtr<IUnknown> dialog;
    EXPECT_EQ(CoCreateInstance(mode.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)), S_OK)
        << mode.name;
    return dialog;
}

// Returns the interface pointer without a reference, or null if refused. It may be compared freely
// but used only while the caller holds the object some other way.
void* Query(IUnknown* object, const IID& iid)
{
    void* out = nullptr;
    if (SUCCEEDED(object->QueryInterface(iid, &out)))
        static_cast<IUnknown*>(out)->Release();
    return out;
}

std::wstring ModuleOf(const void* address)
{
    HMODULE module = nullptr;
    // The flags make the call take an address inside the module instead of a name, and leave its
    // reference count alone, so there is nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
    wchar_t path[MAX_PATH] = {};
    // If no module was found the handle is null and this gives the test program's own path, which
    // fails the name check instead of passing by accident.
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

// Narrows one character at a time, which keeps ASCII only. Use it for failure messages, not for
// paths that are opened.
std::string Text(const std::wstring& wide)
{
    return std::string(wide.begin(), wide.end());
}

TEST(Identity, ComHandsOutThisLibrarysDialogs)
{
    for (const Mode& mode : kModes)
    {
        ComPtr<IUnknown> dialog = Create(mode);
        ASSERT_TRUE(dialog);
        // The first slot of the object's interface table is code of the module that serves it.
        const void* queryInterface = **reinterpret_cast<void***>(dialog.Get());
        std::wstring module = ModuleOf(queryInterface);
        // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole
        // string is kept.
        std::wstring tail = module.substr(module.find_last_of(L"\\/") + 1);
        EXPECT_EQ(_wcsicmp(tail.c_str(), orvtest::kLibraryFileName), 0) << mode.name << ": " << Text(module);
    }
}

TEST(Identity, EveryInterfaceLeadsBackToOneIdentity)
{
    const IID common[] = {IID_IUnknown,     IID_IModalWindow,         IID_IFileDialog,
                          IID_IFileDialog2, IID_IFileDialogCustomize, kCustomizeAlt,
                          IID_IOleWindow,   IID_IObjectWithSite};
    for (const Mode& mode : kModes)
    {
        ComPtr<IUnknown> dialog = Create(mode);
        ASSERT_TRUE(dialog);
        void* identity = Query(dialog.Get(), IID_IUnknown);
        EXPECT_EQ(identity, dialog.Get()) << mode.name;
        EXPECT_EQ(Query(dialog.Get(), mode.primary), identity) << mode.name;
        EXPECT_EQ(Query(dialog.Get(), IID_IModalWindow), identity) << mode.name;
        EXPECT_EQ(Query(dialog.Get(), IID_IFileDialog), identity) << mode.name;
        EXPECT_EQ(Query(dialog.Get(), kCustomizeAlt), Query(dialog.Get(), IID_IFileDialogCustomize))
            << mode.name;

        for (const IID& from : common)
        {
            auto* base = static_cast<IUnknown*>(Query(dialog.Get(), from));
            ASSERT_NE(base, nullptr) << mode.name;
            EXPECT_EQ(Query(base, IID_IUnknown), identity) << mode.name;
            EXPECT_EQ(Query(base, mode.primary), identity) << mode.name;
            // Reference counting through any base acts on the one object.
            ULONG before = dialog->AddRef();
            EXPECT_EQ(base->AddRef(), before + 1) << mode.name;
            EXPECT_EQ(base->Release(), before) << mode.name;
            dialog->Release();
        }
    }
}

TEST(Identity, RefusedInterfacesAreLoggedByName)
{
    for (const Mode& mode : kModes)
    {
        ComPtr<IUnknown> dialog = Create(mode);
        ASSERT_TRUE(dialog);
        LogWatch log;
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(dialog->QueryInterface(mode.refused, &out), E_NOINTERFACE) << mode.name;
        EXPECT_EQ(out, nullptr);
        out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(dialog->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE) << mode.name;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(dialog->QueryInterface(IID_IFileDialog, nullptr), E_POINTER) << mode.name;

        std::string refusedText = mode.refused == IID_IFileOpenDialog
                                      ? "{D57C7288-D4AD-4768-BE02-9D969532D960}"
                                      : "{84BCCD23-5FDE-4CDB-AEA4-AF64B83D78AB}";
        EXPECT_EQ(log.Lines(), "QueryInterface " + refusedText +
                                   ": no\r\n"
                                   "QueryInterface {00020400-0000-0000-C000-000000000046}: no\r\n")
            << mode.name << ": a null out-pointer writes no line";
    }
}

} // namespace
