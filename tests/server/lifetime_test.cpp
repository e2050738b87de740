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
    struct Case
    {
        bool save;
        FILEOPENDIALOGOPTIONS options;
    } cases[] = {{false, 0x1808}, {true, 0x880A}};
    for (const Case& c : cases)
    {
        LONG before = orv::LiveObjectCount;
        auto* dialog = new orv::FileDialog(c.save);
        EXPECT_EQ(orv::LiveObjectCount, before + 1);
        EXPECT_EQ(dialog->options, c.options);
        EXPECT_EQ(dialog->fileTypeIndex, 0u);
        EXPECT_EQ(dialog->nextCookie, 1u);
        EXPECT_FALSE(dialog->openGroup);
        EXPECT_EQ(dialog->Release(), 0u);
        EXPECT_EQ(orv::LiveObjectCount, before);
    }
}

// Records, on the system dialog's release, whether the object was still counted as alive.
class WitnessUnknown final : public IUnknown
{
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        liveAtRelease = orv::LiveObjectCount;
        return ULONG(--refs);
    }
    long refs = 1;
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
    dialog->sinks.push_back({1, sink1.As<IFileDialogEvents>()});
    dialog->sinks.push_back({2, sink2.As<IFileDialogEvents>()});
    dialog->places.push_back({place1.As<IShellItem>(), FDAP_TOP});
    dialog->places.push_back({place2.As<IShellItem>(), FDAP_BOTTOM});
    dialog->defaultFolder = defaultFolder.As<IShellItem>();
    dialog->folder = folder.As<IShellItem>();
    dialog->saveAsItem = saveAs.As<IShellItem>();
    dialog->navigationRoot = root.As<IShellItem>();
    dialog->site = site.As<IUnknown>();
    dialog->properties = store.As<IPropertyStore>();
    dialog->collectedProperties = list.As<IPropertyDescriptionList>();
    dialog->systemDialog = reinterpret_cast<IFileDialog*>(static_cast<IUnknown*>(&system));
    order.clear();

    EXPECT_EQ(dialog->Release(), 0u);

    const std::vector<std::string> expected = {"sink1",  "sink2",          "place1", "place2",
                                               "defaultFolder", "folder", "saveAsItem", "navigationRoot",
                                               "site",   "properties",     "collectedProperties"};
    EXPECT_EQ(order, expected);
    for (CountingUnknown* fake : {&sink1, &sink2, &place1, &place2, &defaultFolder, &folder, &saveAs, &root, &site,
                                  &store, &list})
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
    } cases[] = {{&orv::SaveFactory, IID_IFileOpenDialog}, {&orv::OpenFactory, IID_IFileSaveDialog},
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
