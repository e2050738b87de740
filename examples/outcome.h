// What the example hosts print about a Show, and the exit codes they end with: the outcome in words
// beside its code, who served the dialog on screen and, when the system's dialog did, why.
#pragma once

#include <windows.h>

#include <string>

// The same in every mode of both hosts.
enum ExitCode : int
{
    kExitPicked = 0,
    kExitCancelled = 1,
    kExitError = 2,
};

// The file of the module holding the code, or "(unknown)".
std::wstring ModuleOf(const void* code);

// The module that implements the object: the first entry of an interface table is its code.
std::wstring ModuleOfObject(IUnknown* object);

// Whether the module is the orvpicker library of this host's bitness.
bool IsOrvpicker(const std::wstring& module);

// "800704c7: The operation was canceled by the user." for a failure, the bare code otherwise.
std::wstring CodeText(HRESULT hr);

// Prints "Show: picked (00000000)", "Show: cancelled (800704c7)" or "Show: failed (<code and words>)"
// and returns the exit code of that outcome.
int ReportShow(HRESULT hr);

// Why orvpicker's Show, in a library at libraryPath, leaves the dialog to the system's, as the library
// itself decides; read just before Show, which reads the same settings.
std::wstring SystemDialogReason(const std::wstring& libraryPath);
