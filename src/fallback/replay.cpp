// The replay of the host's settings and custom controls onto the system dialog. Nothing is checked:
// a refused call leaves the system dialog with whatever else took.
#include "fallback/system_dialog_link.h"

namespace orv
{

namespace
{

// A dialog that does not answer for IFileDialog2 simply goes without these two settings.
void ReplayDialog2(const DialogSettings& settings, IFileDialog* system)
{
    ComPtr<IFileDialog2> dialog2;
    if (FAILED(system->QueryInterface(IID_PPV_ARGS(&dialog2))))
        return;
    // An empty text stands for a label never set, so the system dialog keeps its own wording.
    if (!settings.cancelLabel().empty())
        dialog2->SetCancelButtonLabel(settings.cancelLabel().c_str());
    if (settings.navigationRoot())
        dialog2->SetNavigationRoot(settings.navigationRoot());
}

// An open dialog does not offer IFileSaveDialog, so for it this returns at the query and the save
// settings stay unused.
void ReplaySave(const DialogSettings& settings, IFileDialog* system)
{
    ComPtr<IFileSaveDialog> save;
    if (FAILED(system->QueryInterface(IID_PPV_ARGS(&save))))
        return;
    if (settings.saveAsItem())
        save->SetSaveAsItem(settings.saveAsItem());
    if (settings.properties())
        save->SetProperties(settings.properties());
    // The append flag has no call of its own and travels only with a list.
    if (settings.collectedProperties())
        save->SetCollectedProperties(settings.collectedProperties(), settings.appendDefault());
}

// The Add call of each kind. Only some of them carry a label; the others get it afterwards, since a
// host may label any control with SetControlLabel.
bool AddCarriesLabel(ControlKind kind)
{
    // Must agree with the calls in Add. A kind wrongly listed here would lose its label if its Add
    // call takes none; one wrongly left out would be labelled a second time.
    switch (kind)
    {
    case ControlKind::CheckButton:
    case ControlKind::PushButton:
    case ControlKind::Text:
    case ControlKind::Menu:
    case ControlKind::VisualGroup:
        return true;
    default:
        return false;
    }
}

void Add(const CustomControl& control, IFileDialogCustomize* system)
{
    const DWORD id = control.id;
    switch (control.kind)
    {
    case ControlKind::CheckButton:
        system->AddCheckButton(id, control.label.c_str(), control.checkState);
        break;
    case ControlKind::ComboBox:
        system->AddComboBox(id);
        break;
    case ControlKind::RadioButtonList:
        system->AddRadioButtonList(id);
        break;
    case ControlKind::PushButton:
        system->AddPushButton(id, control.label.c_str());
        break;
    case ControlKind::EditBox:
        // The second argument is the editable content, not the label. An edit box with text
        // "a.txt" and label "Name" is added with "a.txt" and gets "Name" from SetControlLabel
        // below.
        system->AddEditBox(id, control.text.c_str());
        break;
    case ControlKind::Text:
        system->AddText(id, control.label.c_str());
        break;
    case ControlKind::Separator:
        system->AddSeparator(id);
        break;
    case ControlKind::Menu:
        system->AddMenu(id, control.label.c_str());
        break;
    case ControlKind::VisualGroup:
        // Opens a group that the controls added next fall into; ReplayControls is responsible for
        // ending it.
        system->StartVisualGroup(id, control.label.c_str());
        break;
    case ControlKind::OpenDropDown:
        system->EnableOpenDropDown(id);
        break;
    }
    if (!AddCarriesLabel(control.kind) && !control.label.empty())
        system->SetControlLabel(id, control.label.c_str());
}

// The Open drop-down keeps a selection in our model too, but the system dialog's drop-down takes
// none from the host, so only the two list kinds are given theirs.
bool TakesSelection(ControlKind kind)
{
    return kind == ControlKind::ComboBox || kind == ControlKind::RadioButtonList;
}

} // namespace

// Settings go first and controls last. Apart from the options, a setting that is empty or null is
// not sent, which leaves the system dialog's default in place.
void ReplaySettings(const DialogSettings& settings, const ControlSet& controls, IFileDialog* system)
{
    system->SetOptions(settings.options());
    if (!settings.fileTypes().empty())
    {
        // The specs only borrow the strings held by `settings`, which must stay unchanged until
        // SetFileTypes returns.
        std::vector<COMDLG_FILTERSPEC> specs;
        specs.reserve(settings.fileTypes().size());
        for (const FileType& type : settings.fileTypes())
            specs.push_back({type.name.c_str(), type.spec.c_str()});
        system->SetFileTypes(UINT(specs.size()), specs.data());
        // The index counts from 1 into the list just given, so it follows that list and is not
        // sent without one.
        system->SetFileTypeIndex(settings.fileTypeIndex());
    }
    if (!settings.title().empty())
        system->SetTitle(settings.title().c_str());
    if (!settings.okLabel().empty())
        system->SetOkButtonLabel(settings.okLabel().c_str());
    if (!settings.fileNameLabel().empty())
        system->SetFileNameLabel(settings.fileNameLabel().c_str());
    if (!settings.defaultExtension().empty())
        system->SetDefaultExtension(settings.defaultExtension().c_str());
    // A null pointer means the host gave no GUID.
    if (const GUID* guid = settings.clientGuid())
        system->SetClientGuid(*guid);
    if (settings.defaultFolder())
        system->SetDefaultFolder(settings.defaultFolder());
    if (settings.folder())
        system->SetFolder(settings.folder());
    if (!settings.fileName().empty())
        system->SetFileName(settings.fileName().c_str());
    for (const Place& place : settings.places())
        system->AddPlace(place.item.Get(), place.fdap);
    ReplayDialog2(settings, system);
    ReplaySave(settings, system);
    if (controls.controls().empty())
        return;
    ComPtr<IFileDialogCustomize> customize;
    if (SUCCEEDED(system->QueryInterface(IID_PPV_ARGS(&customize))))
        ReplayControls(controls.controls(), customize.Get());
}

// Rebuilds groups from a flat list. For a group G, a control A inside it and a control B outside,
// the calls are StartVisualGroup(G), add A, EndVisualGroup, add B. The order of the list therefore
// decides what lands in which group.
void ReplayControls(const std::vector<CustomControl>& controls, IFileDialogCustomize* system)
{
    bool groupOpen = false;
    for (const CustomControl& control : controls)
    {
        // Checked before the control is added, or it would still fall into the open group. A
        // second group that has no group of its own also ends the first one this way.
        if (groupOpen && !control.group)
        {
            system->EndVisualGroup();
            groupOpen = false;
        }
        Add(control, system);
        if (control.kind == ControlKind::VisualGroup)
            groupOpen = true;
        for (const ControlItem& item : control.items)
        {
            system->AddControlItem(control.id, item.id, item.text.c_str());
            // New items start enabled and visible, so only a different state needs a call.
            if (item.state != kEnabledVisible)
                system->SetControlItemState(control.id, item.id, CDCONTROLSTATEF(item.state));
        }
        // Comes after the items, since the selection names one of them by id. The test is for the
        // presence of a selection, not its value, so an item with id 0 can be selected too.
        if (control.selectedItem && TakesSelection(control.kind))
            system->SetSelectedControlItem(control.id, *control.selectedItem);
        if (control.state != kEnabledVisible)
            system->SetControlState(control.id, CDCONTROLSTATEF(control.state));
        if (control.prominent)
            system->MakeProminent(control.id);
    }
    // A group that runs to the end of the list has no later control to close it.
    if (groupOpen)
        system->EndVisualGroup();
}

} // namespace orv
