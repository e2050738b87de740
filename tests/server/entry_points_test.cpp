// The exports and the class factories, through the DLL loaded afresh for every test, so the module's
// counters and its log state start at zero each time.
#include "support/log_lines.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <shobjidl.h>

namespace
{

using orvtest::LibraryPath;

const CLSID kOpen = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
const CLSID kSave = {0xC0B4E2F3, 0xBA21, 0x4773, {0x8D, 0xBA, 0x33, 0x5E, 0xC9, 0x46, 0xEB, 0x8B}};

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

class EntryPoints : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SetEnvironmentVariableW(L"ORVPICK_LOG", log.File(L"log.txt").c_str());
        module = LoadLibraryW(LibraryPath().c_str());
        ASSERT_NE(module, nullptr);
        getClassObject = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        canUnload =
            reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnload, nullptr);
    }

    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, and then there may be no module to
        // unload.
        if (module)
        {
            // Has to be asked before FreeLibrary, as the function is code inside the module.
            EXPECT_EQ(canUnload(), S_OK) << "the test left a lock, a factory reference or a dialog behind";
            FreeLibrary(module);
        }
        SetEnvironmentVariableW(L"ORVPICK_LOG", nullptr);
    }

    // The caller owns one reference and must release it, or TearDown fails. On failure the result
    // is null and the expectation has already reported it.
    IClassFactory* Factory(const CLSID& clsid)
    {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        return factory;
    }

    std::string LogText() { return orvtest::LogTextOf(log.File(L"log.txt")); }

    orvtest::TempDir log;
    HMODULE module = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadFn canUnload = nullptr;
};

// Asks for the open factory twice and the save factory once, which makes three references on two
// objects.
TEST_F(EntryPoints, EachClassHasOneFactoryAndEveryReferenceHoldsTheModule)
{
    IClassFactory* first = Factory(kOpen);
    IUnknown* second = nullptr;
    ASSERT_EQ(getClassObject(kOpen, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
    IClassFactory* save = Factory(kSave);
    EXPECT_EQ(static_cast<IUnknown*>(first), second);
    EXPECT_NE(static_cast<void*>(first), static_cast<void*>(save));

    EXPECT_EQ(canUnload(), S_FALSE);
    first->Release();
    second->Release();
    // Both references to the open factory are gone, so the save factory alone must hold the module
    // here.
    EXPECT_EQ(canUnload(), S_FALSE);
    save->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(EntryPoints, RefusedRequestsChangeNoCount)
{
    const CLSID other = CLSID_ShellItem;
    struct Case
    {
        const char* what;
        const CLSID* clsid;
        // The second case fixes the order of the checks: with both faults present the unknown
        // class is reported, not the null pointer.
        const IID* iid;
        bool givePointer;
        HRESULT expected;
    } cases[] = {
        {"class not served", &other, &IID_IClassFactory, true, CLASS_E_CLASSNOTAVAILABLE},
        {"class not served, no pointer", &other, &IID_IClassFactory, false, CLASS_E_CLASSNOTAVAILABLE},
        {"served class, no pointer", &kOpen, &IID_IClassFactory, false, E_POINTER},
        {"interface not offered", &kSave, &IID_IFileDialog, true, E_NOINTERFACE},
    };
    for (const Case& c : cases)
    {
        // Starts as a non-null value so that the check below proves the refusal wrote null, and
        // did not just leave the variable alone.
        void* out = reinterpret_cast<void*>(0x1234);
        HRESULT hr = getClassObject(*c.clsid, *c.iid, c.givePointer ? &out : nullptr);
        EXPECT_EQ(hr, c.expected) << c.what;
        if (c.givePointer)
        {
            EXPECT_EQ(out, nullptr) << c.what;
        }
        EXPECT_EQ(canUnload(), S_OK) << c.what;
    }
}

TEST_F(EntryPoints, FactoryReferencesAndLocksAreModuleLocks)
{
    IClassFactory* factory = Factory(kOpen);
    // The returned counts are fixed: two AddRef calls both give 2 and two Release calls both give
    // 1. They say nothing about how many references are held, so the test relies on canUnload for
    // that.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(factory->Release(), 1u);

    IUnknown* viaQuery = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaQuery)), S_OK);
    EXPECT_EQ(viaQuery, static_cast<IUnknown*>(factory));
    viaQuery->Release();
    void* refused = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory2, &refused), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    factory->Release();
    EXPECT_EQ(canUnload(), S_OK);

    factory = Factory(kSave);
    factory->Release();
    // The factory pointer is used after its last Release, so the object must outlive its
    // references. The lock alone then keeps the module loaded.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(EntryPoints, UnmatchedUnlocksAndReleasesHideNothingStillHeld)
{
    // Each case is a host slip followed by what it still holds; the module must stay loaded until
    // the held part is given back.
    struct Case
    {
        const char* what;
        void (*slipThenHold)(IClassFactory* open, IClassFactory* save);
        void (*giveBack)(IClassFactory* open, IClassFactory* save);
    } cases[] = {
        {"unmatched unlock while a factory is held",
         [](IClassFactory* open, IClassFactory*) {
             open->AddRef();
             open->LockServer(FALSE);
         },
         [](IClassFactory* open, IClassFactory*) { open->Release(); }},
        {"unmatched unlock at rest, then a real lock",
         [](IClassFactory* open, IClassFactory*) {
             open->LockServer(FALSE);
             open->LockServer(FALSE);
             open->LockServer(TRUE);
         },
         [](IClassFactory* open, IClassFactory*) { open->LockServer(FALSE); }},
        {"extra release at rest, then a real reference",
         [](IClassFactory* open, IClassFactory*) {
             open->Release();
             open->Release();
             open->AddRef();
         },
         [](IClassFactory* open, IClassFactory*) { open->Release(); }},
        {"extra release while a lock is held",
         [](IClassFactory*, IClassFactory* save) {
             save->LockServer(TRUE);
             save->Release();
         },
         [](IClassFactory*, IClassFactory* save) { save->LockServer(FALSE); }},
        {"extra release of one factory while the other is held",
         [](IClassFactory* open, IClassFactory* save) {
             save->AddRef();
             open->Release();
         },
         [](IClassFactory*, IClassFactory* save) { save->Release(); }},
    };
    for (const Case& c : cases)
    {
        IClassFactory* open = Factory(kOpen);
        IClassFactory* save = Factory(kSave);
        open->Release();
        save->Release();
        ASSERT_EQ(canUnload(), S_OK) << c.what;
        c.slipThenHold(open, save);
        EXPECT_EQ(canUnload(), S_FALSE) << c.what;
        c.giveBack(open, save);
        EXPECT_EQ(canUnload(), S_OK) << c.what;
    }
}

TEST_F(EntryPoints, LiveDialogsKeepTheModuleLoaded)
{
    IClassFactory* factory = Factory(kOpen);
    IFileDialog* dialog = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IFileDialog, reinterpret_cast<void**>(&dialog)), S_OK);
    // With the factory released, the dialog is the one thing left that can hold the module.
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    // A negative lock count does not hide a live object.
    IClassFactory* other = Factory(kSave);
    other->LockServer(FALSE);
    // The surplus unlock is not undone, so the final S_OK also shows that it does not keep the
    // module loaded.
    other->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    dialog->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(EntryPoints, CreateInstanceFailuresLeaveNoObject)
{
    IClassFactory* factory = Factory(kSave);
    // The null out-pointer is refused before logging too, as the log is still empty at the check
    // further down.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IFileDialog, nullptr), E_POINTER);

    IUnknown* outer = factory; // any non-null outer object asks for aggregation
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(LogText(), "") << "aggregation is refused before the log line";

    out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IFileOpenDialog, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The two lines show the path taken: creation is logged first, then the new dialog refuses the
    // interface. That dialog exists by then, so it has to be destroyed on the way out.
    EXPECT_EQ(LogText(), "CreateInstance save {D57C7288-D4AD-4768-BE02-9D969532D960}\r\n"
                         "QueryInterface {D57C7288-D4AD-4768-BE02-9D969532D960}: no\r\n");
    factory->Release();
    // TearDown checks that the refused dialog is gone.
}

TEST_F(EntryPoints, CreateInstanceLogsModeAndInterface)
{
    IClassFactory* factory = Factory(kOpen);
    IUnknown* dialog = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IFileDialog, reinterpret_cast<void**>(&dialog)), S_OK);
    dialog->Release();
    factory->Release();
    // The whole log is compared: the query that succeeds inside CreateInstance adds no line,
    // unlike a refused one.
    EXPECT_EQ(LogText(), "CreateInstance open {42F85136-DB7E-439C-85F1-E4075D135FC8}\r\n");
}

} // namespace
