// The picker as text: the folder's entries, the types, the places, the application's controls and the
// name box; and one line for each change the application makes while it is shown.
#include "picker.h"

#include "text/utf.h"

#include <shobjidl.h>

namespace reference
{
namespace
{

// Pads to a width of four, so 7 becomes three spaces and "7", while 12345 comes back whole. The
// size is tested before subtracting because 4 - 5 in size_t would wrap to a huge count of spaces.
std::wstring Number(size_t n)
{
    std::wstring text = std::to_wstring(n);
    return std::wstring(text.size() < 4 ? 4 - text.size() : 0, L' ') + text;
}

bool Visible(int32_t state)
{
    return (state & kVisible) != 0;
}

// Hidden items are left out and disabled ones stay, marked "(off)". The star needs hasSelection as
// well as a matching id, so a leftover value in selected marks nothing.
std::wstring ItemList(const Control& control)
{
    std::wstring text;
    for (const ControlItem& item : control.items)
    {
        if (!Visible(item.state))
            continue;
        bool chosen = control.hasSelection && control.selected == item.id;
        text += L"  " + std::wstring(chosen ? L"*" : L"") + std::to_wstring(item.id) + L" " + item.text;
        if (!(item.state & kEnabled))
            text += L" (off)";
    }
    return text;
}

// Gives one line without indent, state marks or newline, all of which Controls adds. Text and
// Separator print blanks where the others print their id.
std::wstring Describe(const Control& control)
{
    std::wstring id = L"[" + std::to_wstring(control.id) + L"] ";
    switch (control.kind)
    {
    case ControlKind::CheckButton:
        return id + (control.checked ? L"[x] " : L"[ ] ") + control.label;
    case ControlKind::ComboBox:
        return id + L"choice:" + ItemList(control);
    case ControlKind::RadioButtonList:
        return id + L"one of:" + ItemList(control);
    case ControlKind::PushButton:
        return id + L"<" + control.label + L">";
    case ControlKind::EditBox:
        return id + L"edit: \"" + control.text + L"\"";
    case ControlKind::Text:
        return L"     " + control.label;
    case ControlKind::Separator:
        return L"     ----";
    case ControlKind::Menu:
        return id + L"menu " + control.label + L":" + ItemList(control);
    case ControlKind::VisualGroup:
        return id + control.label;
    case ControlKind::OpenDropDown:
        return id + L"Open as:" + ItemList(control);
    }
    // Reached only for a kind that no case names; it is shown by its number rather than dropped.
    return id + L"(kind " + std::to_wstring(int(control.kind)) + L")";
}

std::wstring Controls(const DialogState& state)
{
    std::wstring text;
    for (const Control& control : state.controls)
    {
        const Control* group = state.GroupOf(control);
        // A hidden group hides its members even when their own state says visible. A disabled
        // group does not mark its members: "(off)" below follows each control's own state.
        if (!Visible(control.state) || (group && !Visible(group->state)))
            continue;
        text += std::wstring(group ? L"    " : L"  ") + Describe(control);
        if (!(control.state & kEnabled))
            text += L" (off)";
        if (control.prominent)
            text += L" (beside the buttons)";
        text += L"\n";
    }
    return text;
}

} // namespace

// With no selected type the patterns keep their default, and only the two option flags shape the
// listing.
ListingFilter Picker::Filter() const
{
    ListingFilter filter;
    if (const FileType* type = state_.SelectedType())
        filter.patterns = SplitPatterns(type->spec);
    filter.foldersOnly = state_.Has(FOS_PICKFOLDERS);
    filter.showHidden = state_.Has(FOS_FORCESHOWHIDDEN);
    return filter;
}

// Lists the folder afresh each time and keeps the result in entries_. The printed numbers are
// positions in that vector plus one, so they hold only until the next call replaces it.
void Picker::Render()
{
    shown_ = true;
    entries_ = ListFolder(state_.folder, Filter());
    // Saving wins over picking folders when both are set, and either default gives way to a title
    // the application set.
    const wchar_t* defaultTitle =
        state_.save ? L"Save As" : (state_.Has(FOS_PICKFOLDERS) ? L"Select Folder" : L"Open");
    std::wstring text =
        L"\n== " + (state_.title.empty() ? std::wstring(defaultTitle) : state_.title) + L" ==";
    if (!state_.client.empty())
        text += L"  (for " + state_.client + L")";
    text += L"\nFolder: " + std::wstring(state_.folder == kThisPc ? L"This PC" : state_.folder) + L"\n";
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        bool selected = false;
        for (const std::wstring& path : state_.selection)
            selected = selected || SamePath(path, entries_[i].path);
        text += Number(i + 1) + (selected ? L" *" : L"  ") +
                (entries_[i].folder ? L"[folder] " : L"         ") + entries_[i].name + L"\n";
    }
    if (entries_.empty())
        text += L"     (nothing to show)\n";
    // The heading goes before the first place and the newline after the last, so two places A and
    // B give "Places:  1 A  2 B" on one line, and an empty list prints nothing at all.
    for (size_t i = 0; i < state_.places.size(); ++i)
        text += (i == 0 ? L"Places:" : L"") + std::wstring(L"  ") + std::to_wstring(i + 1) + L" " +
                state_.places[i].path + (i + 1 == state_.places.size() ? L"\n" : L"");
    for (size_t i = 0; i < state_.types.size(); ++i)
    {
        // TypeIndexForOk counts from one, hence i + 1: an answer of 2 stars types[1].
        bool chosen = i + 1 == state_.TypeIndexForOk();
        text += (i == 0 ? L"Types:" : L"") + std::wstring(chosen ? L"  *" : L"  ") + std::to_wstring(i + 1) +
                L" " + state_.types[i].name + L" (" + state_.types[i].spec + L")" +
                (i + 1 == state_.types.size() ? L"\n" : L"");
    }
    // Built before its heading, so that a dialog whose controls are all hidden shows no empty
    // "Controls:" section.
    std::wstring controls = Controls(state_);
    if (!controls.empty())
        text += L"Controls:\n" + controls;
    text += (state_.nameLabel.empty() ? std::wstring(L"File name:") : state_.nameLabel) + L" " +
            state_.fileName + L"\n";
    text += L"[ok: " +
            (state_.okLabel.empty() ? std::wstring(state_.save ? L"Save" : L"Open") : state_.okLabel) +
            L"]  [cancel: " + (state_.cancelLabel.empty() ? std::wstring(L"Cancel") : state_.cancelLabel) +
            L"]   (q cancels, help lists the commands)\n";
    Out(text);
}

// Needs a message with at least its verb, since message[0] is read before any test.
void Picker::Note(const orv::PickerMessage& message, Update update)
{
    // A batch is told once, when it is complete.
    const std::string& verb = message[0];
    if (update == Update::Ignored || verb == "ctlreset" || verb == "ctl" || verb == "item")
        return;
    std::wstring text = L"application: " + orv::ToUtf16(message[0]);
    // Prints at most three fields after the verb: a message of six fields shows fields 0 to 3 and
    // drops the last two.
    for (size_t i = 1; i < message.size() && i < 4; ++i)
        text += L" " + orv::ToUtf16(message[i]);
    Say(text);
    // Only these two changes draw the whole picker again. A new type alters what Filter returns,
    // so the folder must be listed again; other updates leave just the line above.
    if (update == Update::Controls || update == Update::Type)
        Render();
}

} // namespace reference
