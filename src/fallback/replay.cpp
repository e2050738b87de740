// The replay of the host's settings and custom controls onto the system dialog. Nothing is checked:
// a refused call leaves the system dialog with whatever else took.
#include "fallback/system_dialog.h"

namespace orv
{

namespace
{

void ReplayDialog2(const FileDialog& dialog, IFileDialog* system)
{
    ComPtr<IFileDialog2> dialog2;
    if (FAILED(system->QueryInterface(IID_PPV_ARGS(&dialog2))))
        return;
    if (!dialog.cancelLabel.empty())
        dialog2->SetCancelButtonLabel(dialog.cancelLabel.c_str());
    if (dialog.navigationRoot)
        dialog2->SetNavigationRoot(dialog.navigationRoot.Get());
}

void ReplaySave(const FileDialog& dialog, IFileDialog* system)
{
    ComPtr<IFileSaveDialog> save;
    if (FAILED(system->QueryInterface(IID_PPV_ARGS(&save))))
        return;
    if (dialog.saveAsItem)
        save->SetSaveAsItem(dialog.saveAsItem.Get());
    if (dialog.properties)
        save->SetProperties(dialog.properties.Get());
    if (dialog.collectedProperties)
        save->SetCollectedProperties(dialog.collectedProperties.Get(), dialog.appendDefault);
}

// The Add call of each kind. Only some of them carry a label; the others get it afterwards, since a
// host may label any control with SetControlLabel.
bool AddCarriesLabel(ControlKind kind)
{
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

void ReplaySettings(const FileDialog& dialog, IFileDialog* system)
{
    system->SetOptions(dialog.options);
    if (!dialog.fileTypes.empty())
    {
        std::vector<COMDLG_FILTERSPEC> specs;
        specs.reserve(dialog.fileTypes.size());
        for (const FileType& type : dialog.fileTypes)
            specs.push_back({type.name.c_str(), type.spec.c_str()});
        system->SetFileTypes(UINT(specs.size()), specs.data());
        system->SetFileTypeIndex(dialog.fileTypeIndex);
    }
    if (!dialog.title.empty())
        system->SetTitle(dialog.title.c_str());
    if (!dialog.okLabel.empty())
        system->SetOkButtonLabel(dialog.okLabel.c_str());
    if (!dialog.fileNameLabel.empty())
        system->SetFileNameLabel(dialog.fileNameLabel.c_str());
    if (!dialog.defaultExtension.empty())
        system->SetDefaultExtension(dialog.defaultExtension.c_str());
    if (dialog.hasClientGuid)
        system->SetClientGuid(dialog.clientGuid);
    if (dialog.defaultFolder)
        system->SetDefaultFolder(dialog.defaultFolder.Get());
    if (dialog.folder)
        system->SetFolder(dialog.folder.Get());
    if (!dialog.fileName.empty())
        system->SetFileName(dialog.fileName.c_str());
    for (const Place& place : dialog.places)
        system->AddPlace(place.item.Get(), place.fdap);
    ReplayDialog2(dialog, system);
    ReplaySave(dialog, system);
    if (dialog.controls.empty())
        return;
    ComPtr<IFileDialogCustomize> customize;
    if (SUCCEEDED(system->QueryInterface(IID_PPV_ARGS(&customize))))
        ReplayControls(dialog.controls, customize.Get());
}

void ReplayControls(const std::vector<CustomControl>& controls, IFileDialogCustomize* system)
{
    bool groupOpen = false;
    for (const CustomControl& control : controls)
    {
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
            if (item.state != kEnabledVisible)
                system->SetControlItemState(control.id, item.id, CDCONTROLSTATEF(item.state));
        }
        if (control.selectedItem && TakesSelection(control.kind))
            system->SetSelectedControlItem(control.id, *control.selectedItem);
        if (control.state != kEnabledVisible)
            system->SetControlState(control.id, CDCONTROLSTATEF(control.state));
        if (control.prominent)
            system->MakeProminent(control.id);
    }
    if (groupOpen)
        system->EndVisualGroup();
}

} // namespace orv
