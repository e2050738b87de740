// Construction defaults, and destruction releasing every held reference once, in order, before the
// live-object count moves.
#include "server/factory.h"
#include "server/file_dialog.h"
#include "base/module_state.h"
#include "support/counting_unknown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orvtest::CountingUnknown;

namespace
{

TEST(Lifetime, NewDialogsStartFromTheirModesDefaults)
{
    // Save and open dialogs start from different option bits, so each mode has its own expected
    // value and runs through the same checks.
    struct Case
    {
        bool save;
        FILEOPENDIALOGOPTIONS options;
    } cases[] = {{false, 0x1808}, {true, 0x880A}};
    for (const Case& c : cases)
    {
        // The count is read again in each round and compared relatively, so the test doesn't
        // depend on it starting at zero.
        LONG before = orv::LiveObjectCount;
        auto* dialog = new orv::FileDialog(c.save);
        EXPECT_EQ(orv::LiveObjectCount, before + 1);
        FILEOPENDIALOGOPTIONS options = 0;
        EXPECT_EQ(dialog->GetOptions(&options), S_OK);
        EXPECT_EQ(options, c.options);
        // 99 can't be mistaken for the expected 0: a getter that returned S_OK without writing
        // would be caught. The options variable above starts at 0 for the same reason, since both
        // expected values are nonzero.
        UINT typeIndex = 99;
        EXPECT_EQ(dialog->GetFileTypeIndex(&typeIndex), S_OK);
        EXPECT_EQ(typeIndex, 0u);
        EXPECT_EQ(dialog->Parts().sinks.nextCookie(), 1u);
        EXPECT_FALSE(dialog->Parts().controls.openGroup());
        // The new dialog starts with one reference owned by the test, so this Release destroys it
        // and the pointer is dead afterwards.
        EXPECT_EQ(dialog->Release(), 0u);
        EXPECT_EQ(orv::LiveObjectCount, before);
    }
}

// Records, on the system dialog's release, whether the object was still counted as alive.
class WitnessUnknown final : public IUnknown
{
  public:
    // Refuses each interface, so the only pointer anyone can hold is the one handed over by the
    // test.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    // The count is read before the reference drops. A further Release would overwrite the value,
    // so it tells of the latest one. Reaching zero deletes nothing, because the object lives on
    // the test's stack.
    ULONG STDMETHODCALLTYPE Release() override
    {
        liveAtRelease = orv::LiveObjectCount;
        return ULONG(--refs);
    }
    long refs = 1;
    // Stays at -1 when no Release arrives, which can't equal the expected before + 1.
    LONG liveAtRelease = -1;
};

TEST(Lifetime, DestructionReleasesEveryReferenceOnceInOrder)
{
    std::vector<std::string> order;
    CountingUnknown sink1("sink1", &order), sink2("sink2", &order);
    CountingUnknown place1("place1", &order), place2("place2", &order);
    CountingUnknown defaultFolder("defaultFolder", &order), folder("folder", &order);
    CountingUnknown saveAs("saveAsItem", &order), root("navigationRoot", &order);
    CountingUnknown site("site", &order), store("properties", &order), list("collectedProperties", &order);
    WitnessUnknown system;

    LONG before = orv::LiveObjectCount;
    auto* dialog = new orv::FileDialog(true);
    DWORD cookie = 0;
    ASSERT_EQ(dialog->Advise(sink1.As<IFileDialogEvents>(), &cookie), S_OK);
    ASSERT_EQ(dialog->Advise(sink2.As<IFileDialogEvents>(), &cookie), S_OK);
    ASSERT_EQ(dialog->AddPlace(place1.As<IShellItem>(), FDAP_TOP), S_OK);
    ASSERT_EQ(dialog->AddPlace(place2.As<IShellItem>(), FDAP_BOTTOM), S_OK);
    ASSERT_EQ(dialog->SetDefaultFolder(defaultFolder.As<IShellItem>()), S_OK);
    ASSERT_EQ(dialog->SetFolder(folder.As<IShellItem>()), S_OK);
    ASSERT_EQ(dialog->SetSaveAsItem(saveAs.As<IShellItem>()), S_OK);
    ASSERT_EQ(dialog->SetNavigationRoot(root.As<IShellItem>()), S_OK);
    ASSERT_EQ(dialog->SetSite(site.As<IUnknown>()), S_OK);
    ASSERT_EQ(dialog->SetProperties(store.As<IPropertyStore>()), S_OK);
    ASSERT_EQ(dialog->SetCollectedProperties(list.As<IPropertyDescriptionList>(), FALSE), S_OK);
    // Attached last, since the setters pass their calls on to an attached system dialog. The link holds
    // a reference of its own, and without cookie pairs its drop calls nothing but Release.
    dialog->Parts().systemDialog.AttachForTesting(
        reinterpret_cast<IFileDialog*>(static_cast<IUnknown*>(&system)), false);
    EXPECT_EQ(system.refs, 2);
    order.clear();

    EXPECT_EQ(dialog->Release(), 0u);

    const std::vector<std::string> expected = {
        "sink1",      "sink2",          "place1", "place2",     "defaultFolder",      "folder",
        "saveAsItem", "navigationRoot", "site",   "properties", "collectedProperties"};
    EXPECT_EQ(order, expected);
    for (CountingUnknown* fake :
         {&sink1, &sink2, &place1, &place2, &defaultFolder, &folder, &saveAs, &root, &site, &store, &list})
        EXPECT_EQ(fake->refs, 1);
    EXPECT_EQ(system.refs, 1);
    EXPECT_EQ(system.liveAtRelease, before + 1) << "the system dialog goes before the count moves";
    EXPECT_EQ(orv::LiveObjectCount, before);
}

TEST(Lifetime, RefusedCreationLeavesNoLiveObject)
{
    struct Case
    {
        orv::Factory* factory;
        IID iid;
    } cases[] = {{&orv::SaveFactory, IID_IFileOpenDialog},
                 {&orv::OpenFactory, IID_IFileSaveDialog},
                 {&orv::OpenFactory, IID_IDispatch}};
    for (const Case& c : cases)
    {
        LONG before = orv::LiveObjectCount;
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(c.factory->CreateInstance(nullptr, c.iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(orv::LiveObjectCount, before);
    }
}

} // namespace
