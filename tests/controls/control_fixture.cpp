/*
 * Builds a known set of dialog controls, renders it as text, and supplies tables of calls to run
 * against it. A test fills a dialog with AddEveryKind, takes a Describe text, runs an entry from
 * Adders or SetterCalls, and compares a second text with the first. The control ids tie these
 * together: IdOf derives them from the kind's number, while SetterCalls spells them out as
 * literals. Reordering the kinds or changing the base of 100 therefore means changing those
 * literals and the name table too.
 */
#include "control_fixture.h"

#include <gtest/gtest.h>

namespace orvtest
{

using orv::ControlKind;

namespace
{

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? char(c) : '?';
    return out;
}

} // namespace

const char* KindName(ControlKind kind)
{
    // Indexed by the kind's numeric value, so the order must follow the enumeration: Menu is entry
    // 7 and has id 107. The lookup below has no range check, and a new kind needs its name here
    // first.
    static const char* const names[] = {"CheckButton", "ComboBox",    "RadioButtonList", "PushButton",
                                        "EditBox",     "Text",        "Separator",       "Menu",
                                        "VisualGroup", "OpenDropDown"};
    return names[size_t(kind)];
}

DWORD IdOf(ControlKind kind)
{
    return 100 + DWORD(kind);
}

// The ASSERT macros return from this function alone, so after a failure the caller goes on with a
// partly filled dialog unless it checks for fatal failures itself.
void AddEveryKind(IFileDialogCustomize* c)
{
    ASSERT_EQ(c->StartVisualGroup(IdOf(ControlKind::VisualGroup), L"group"), S_OK);
    ASSERT_EQ(c->AddCheckButton(IdOf(ControlKind::CheckButton), L"check", TRUE), S_OK);
    // Closing the group here keeps the controls added below out of it.
    ASSERT_EQ(c->EndVisualGroup(), S_OK);
    ASSERT_EQ(c->AddComboBox(IdOf(ControlKind::ComboBox)), S_OK);
    ASSERT_EQ(c->AddRadioButtonList(IdOf(ControlKind::RadioButtonList)), S_OK);
    ASSERT_EQ(c->AddPushButton(IdOf(ControlKind::PushButton), L"push"), S_OK);
    ASSERT_EQ(c->AddEditBox(IdOf(ControlKind::EditBox), L"typed"), S_OK);
    ASSERT_EQ(c->AddText(IdOf(ControlKind::Text), L"text"), S_OK);
    ASSERT_EQ(c->AddSeparator(IdOf(ControlKind::Separator)), S_OK);
    ASSERT_EQ(c->AddMenu(IdOf(ControlKind::Menu), L"menu"), S_OK);
    ASSERT_EQ(c->EnableOpenDropDown(IdOf(ControlKind::OpenDropDown)), S_OK);
    // Item ids are scoped to their control, so the four lists can share 1 and 2.
    for (ControlKind kind :
         {ControlKind::ComboBox, ControlKind::RadioButtonList, ControlKind::Menu, ControlKind::OpenDropDown})
    {
        ASSERT_EQ(c->AddControlItem(IdOf(kind), 1, L"one"), S_OK);
        ASSERT_EQ(c->AddControlItem(IdOf(kind), 2, L"two"), S_OK);
    }
}

std::string IdText(const std::optional<DWORD>& id)
{
    // A present id of 4294967295 prints as that number, so it stays distinct from the "-1" of an
    // absent one.
    return id ? std::to_string(*id) : "-1";
}

std::string Describe(const orv::CustomControl& control)
{
    std::string out =
        std::to_string(control.id) + " " + KindName(control.kind) + " label='" + Narrow(control.label) +
        "' text='" + Narrow(control.text) + "' state=" + std::to_string(control.state) +
        " check=" + std::to_string(control.checkState) + " selected=" + IdText(control.selectedItem) +
        " group=" + IdText(control.group) + " prominent=" + std::to_string(control.prominent) + " items=[";
    // Items are written in stored order, so a reordering changes the text as well.
    for (const orv::ControlItem& item : control.items)
        out += " " + std::to_string(item.id) + ":'" + Narrow(item.text) + "':" + std::to_string(item.state);
    return out + " ]";
}

std::string Describe(orv::FileDialog& dialog)
{
    const orv::ControlSet& set = dialog.Parts().controls;
    std::string out;
    for (const orv::CustomControl& control : set.controls())
        out += Describe(control) + "\n";
    // With the dirty flag in the text, a call that alters no record but marks the set dirty still
    // shows as a change.
    return out + "openGroup=" + IdText(set.openGroup()) + " dirty=" + std::to_string(set.controlsDirty());
}

// The id is left to the caller, so one table serves both unused and already taken ids. A
// successful StartVisualGroup leaves its group open until EndVisualGroup.
const std::vector<Adder>& Adders()
{
    static const std::vector<Adder> adders = {
        {"EnableOpenDropDown", [](IFileDialogCustomize* c, DWORD id) { return c->EnableOpenDropDown(id); }},
        {"AddMenu", [](IFileDialogCustomize* c, DWORD id) { return c->AddMenu(id, L"m"); }},
        {"AddPushButton", [](IFileDialogCustomize* c, DWORD id) { return c->AddPushButton(id, L"p"); }},
        {"AddComboBox", [](IFileDialogCustomize* c, DWORD id) { return c->AddComboBox(id); }},
        {"AddRadioButtonList", [](IFileDialogCustomize* c, DWORD id) { return c->AddRadioButtonList(id); }},
        {"AddCheckButton",
         [](IFileDialogCustomize* c, DWORD id) { return c->AddCheckButton(id, L"c", TRUE); }},
        {"AddEditBox", [](IFileDialogCustomize* c, DWORD id) { return c->AddEditBox(id, L"e"); }},
        {"AddSeparator", [](IFileDialogCustomize* c, DWORD id) { return c->AddSeparator(id); }},
        {"AddText", [](IFileDialogCustomize* c, DWORD id) { return c->AddText(id, L"t"); }},
        {"StartVisualGroup", [](IFileDialogCustomize* c, DWORD id) { return c->StartVisualGroup(id, L"g"); }},
    };
    return adders;
}

const std::vector<SetterCall>& SetterCalls()
{
    using C = IFileDialogCustomize*;
    // Entries assume a freshly filled set, not one another's results: after
    // RemoveControlItem(101,2), the later selection of item 2 in 101 would name a missing item.
    // The expected text is written by hand beside its lambda, so change both together; a null
    // string appears as unquoted null, and CDCS_VISIBLE as 2.
    static const std::vector<SetterCall> calls = {
        {"SetControlLabel", [](C c) { return c->SetControlLabel(105, L"abc"); },
         "SetControlLabel(105,\"abc\")"},
        {"SetControlLabel", [](C c) { return c->SetControlLabel(105, nullptr); },
         "SetControlLabel(105,null)"},
        {"SetControlState", [](C c) { return c->SetControlState(103, CDCS_VISIBLE); },
         "SetControlState(103,2)"},
        {"SetEditBoxText", [](C c) { return c->SetEditBoxText(104, L"new"); }, "SetEditBoxText(104,\"new\")"},
        {"SetEditBoxText", [](C c) { return c->SetEditBoxText(104, nullptr); }, "SetEditBoxText(104,null)"},
        {"SetCheckButtonState", [](C c) { return c->SetCheckButtonState(100, 5); },
         "SetCheckButtonState(100,5)"},
        {"AddControlItem", [](C c) { return c->AddControlItem(101, 3, L"three"); },
         "AddControlItem(101,3,\"three\")"},
        {"AddControlItem", [](C c) { return c->AddControlItem(107, 3, nullptr); },
         "AddControlItem(107,3,null)"},
        {"RemoveControlItem", [](C c) { return c->RemoveControlItem(101, 2); }, "RemoveControlItem(101,2)"},
        {"RemoveAllControlItems", [](C c) { return c->RemoveAllControlItems(107); },
         "RemoveAllControlItems(107)"},
        {"SetControlItemState", [](C c) { return c->SetControlItemState(102, 2, CDCS_ENABLED); },
         "SetControlItemState(102,2,1)"},
        {"SetSelectedControlItem", [](C c) { return c->SetSelectedControlItem(101, 2); },
         "SetSelectedControlItem(101,2)"},
        {"SetControlItemText", [](C c) { return c->SetControlItemText(109, 1, L"renamed"); },
         "SetControlItemText(109,1,\"renamed\")"},
    };
    return calls;
}

} // namespace orvtest
