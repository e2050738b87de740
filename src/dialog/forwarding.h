// Passing a host's call on to an attached system dialog. Results are ignored: the dialog's own state
// is what the host set, whatever the system dialog makes of it.
#pragma once

#include "server/file_dialog.h"

#include <string>

namespace orv
{

// Calls `call(IFileDialog*)` when a system dialog is attached.
template <class Call> void PassOn(FileDialog& dialog, Call&& call)
{
    if (dialog.systemDialog)
        call(dialog.systemDialog.Get());
}

// Calls `call(Interface*)` when a system dialog is attached and answers the query for Interface.
template <class Interface, class Call> void PassOnAs(FileDialog& dialog, Call&& call)
{
    if (!dialog.systemDialog)
        return;
    ComPtr<Interface> other;
    if (SUCCEEDED(dialog.systemDialog.As(&other)))
        call(other.Get());
}

// A host's text as stored: a null pointer is an empty text.
inline std::wstring TextOf(LPCWSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

} // namespace orv
