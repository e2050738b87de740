// Passing a host's call on to an attached system dialog. Results are ignored: the dialog's own state
// is what the host set, whatever the system dialog makes of it.
#pragma once

#include "base/raii.h"
#include "dialog/system_dialog_port.h"

#include <string>

namespace orv
{

// Calls `call(IFileDialog*)` when a system dialog is attached.
template <class Call> void PassOn(const SystemDialogPort& system, Call&& call)
{
    if (IFileDialog* attached = system.Attached())
        call(attached);
}

// Calls `call(Interface*)` when a system dialog is attached and answers the query for Interface.
template <class Interface, class Call> void PassOnAs(const SystemDialogPort& system, Call&& call)
{
    IFileDialog* attached = system.Attached();
    if (!attached)
        return;
    ComPtr<Interface> other;
    if (SUCCEEDED(attached->QueryInterface(IID_PPV_ARGS(&other))))
        call(other.Get());
}

// A host's text as stored: a null pointer is an empty text.
inline std::wstring TextOf(LPCWSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

} // namespace orv
