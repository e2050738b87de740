// How the reference picker reads a control batch: ids over the whole 32-bit range, and "-1" alone as
// no selection and no group.
#include "choice.h"
#include "dialog_state.h"

#include <gtest/gtest.h>

namespace
{

using reference::Control;
using reference::DialogState;

// Checks the signed and unsigned reading of the fields: 4294967295 and "-1" have the same 32 bits,
// yet the first is an id and the second means none.
TEST(ReferenceBatch, TopIdsAreIdsAndMinusOneAloneIsNone)
{
    DialogState state;
    reference::MessageApplier applier;
    // The order matters, since an "item" names a control by id and its "ctl" comes first. Counting
    // from the verb as 0, field 1 of "ctl" is the id, 3 the state, 7 the selected item and 8 the
    // group.
    for (const orv::PickerMessage& message : std::vector<orv::PickerMessage>{
             {"ctlreset"},
             {"ctl", "1", "0", "3", "One", "", "0", "-1", "-1", "0"},
             {"ctl", "2", "1", "3", "", "", "0", "4294967295", "-1", "0"},
             {"item", "2", "4294967295", "3", "First"},
             {"item", "2", "4294967294", "3", "Second"},
             {"ctl", "4294967293", "8", "-2147483647", "Note", "", "0", "-1", "-1", "0"},
             {"ctl", "3", "4", "3", "", "", "0", "-1", "4294967293", "0"},
             {"ctl", "4", "0", "3", "Four", "", "0", "-1", "-1", "0"},
             {"ctl", "5", "2", "3", "", "", "0", "0", "2147483648", "0"},
             {"ctldone"},
         })
        applier.Apply(state, message);

    ASSERT_EQ(state.controls.size(), 6u);
    const Control* combo = state.FindControl(2);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->hasSelection);
    // The value alone could not tell this id from "-1", so hasSelection has to be checked beside
    // it.
    EXPECT_EQ(combo->selected, 0xFFFFFFFFu);
    ASSERT_EQ(combo->items.size(), 2u);
    EXPECT_NE(combo->FindItem(0xFFFFFFFE), nullptr);
    EXPECT_FALSE(state.FindControl(1)->hasSelection);

    const Control* group = state.FindControl(0xFFFFFFFD);
    ASSERT_NE(group, nullptr);
    // The state is signed, unlike the ids: the same message carries id 4294967293 and state
    // -2147483647.
    EXPECT_EQ(group->state, -2147483647);
    // Group 4294967293 is 0xFFFFFFFD, so the lookup must return the very control found above.
    EXPECT_EQ(state.GroupOf(*state.FindControl(3)), group);
    EXPECT_EQ(state.GroupOf(*state.FindControl(4)), nullptr);
    EXPECT_EQ(state.GroupOf(*group), nullptr);

    // Item 0 is an item; a group id that no control has names no group.
    const Control* radio = state.FindControl(5);
    EXPECT_TRUE(radio->hasSelection);
    EXPECT_EQ(radio->selected, 0u);
    // 2147483648 is kept as 0x80000000 with grouped set, even though looking it up finds nothing.
    EXPECT_TRUE(radio->grouped);
    EXPECT_EQ(radio->group, 0x80000000u);
    EXPECT_EQ(state.GroupOf(*radio), nullptr);
}

// The name box: one name, or names each in quotes; a mix is kept whole, so that it is refused, not
// chosen in part.
TEST(ReferenceNameBox, QuotedNamesOrTheWholeText)
{
    struct Case
    {
        std::wstring box;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"", {}},
        {L" a.txt ", {L"a.txt"}},
        {L"\"a.txt\" \"b c.txt\"", {L"a.txt", L"b c.txt"}},
        {L"\"a.txt\" b.txt", {L"\"a.txt\" b.txt"}},
        {L"\"a.txt\" b.txt \"c.txt\"", {L"\"a.txt\" b.txt \"c.txt\""}},
        {L"\"a.txt", {L"\"a.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reference::NamesInBox(c.box), c.names) << std::string(c.box.begin(), c.box.end());
}

} // namespace
