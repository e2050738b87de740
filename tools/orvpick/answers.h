// Who serves a program's dialogs, in the words that status, try, register and unregister share, so
// that every message says what status says.
#pragma once

#include "registration.h"

#include "peer/candidates.h"

#include <optional>
#include <string>

namespace orvpick
{

// What Show does in a program of this name, view and token, served by the registration in use.
std::wstring DialogAnswer(const std::wstring& program, View view, const CLSID& clsid, bool elevated);

// Who serves the dialogs of this console's programs that have no rule of their own, in one sentence.
std::wstring ConsoleAnswer(bool elevated);

// The file manager that a program of that token, whose library is `library`, would start.
std::optional<orv::FileManagerCandidate> ChosenFileManager(bool elevated, const std::wstring& library);

// Each candidate passed over and why: "Exe: C:\x\orv.exe: does not exist; beside the library: ...".
std::wstring PassedOverCandidates(bool elevated, const std::wstring& library);

// What COM hands programs of the view through the machine-wide registration, the one that serves them
// without a per-user one (and always elevated programs).
std::wstring MachineWideUse(View view);

} // namespace orvpick
