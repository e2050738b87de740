// Creating the system's own dialog and running it with everything the host has set. The class object
// getter is a parameter so that tests can hand in a double in place of comdlg32's.
#pragma once

#include "server/file_dialog.h"

namespace orv
{

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID clsid, REFIID iid, void** object);

// ShowSystemDialog with the dialog made by the given DllGetClassObject.
HRESULT ShowSystemDialogThrough(FileDialog& dialog, HWND owner, GetClassObjectFn getClassObject);

// Every stored setting, then the controls, onto the system dialog; results are not examined.
void ReplaySettings(const FileDialog& dialog, IFileDialog* system);
void ReplayControls(const std::vector<CustomControl>& controls, IFileDialogCustomize* system);

} // namespace orv
