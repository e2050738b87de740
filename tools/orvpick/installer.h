// Whether the installer made what the command finds: its entry in the installed apps is removed only by
// its own uninstall, so the command leaves the installer's registration alone.
#pragma once

#include <string>

namespace orvpick
{

// A product of orvpicker's upgrade code is installed for this user or the machine.
bool ProductInstalled();

// The version of the installed product of orvpicker's upgrade code; empty when none is installed.
std::wstring InstalledVersion();

// The folder the installer installs into, %LOCALAPPDATA%\Programs\orvpicker; empty when unknown.
std::wstring InstallerFolder();

// The path lies inside the installer's folder.
bool InInstallerFolder(const std::wstring& path);

// The user's registration is the installer's: the product is installed, or a per-user registration
// names a library in its folder.
bool InstallerRegistered();

} // namespace orvpick
