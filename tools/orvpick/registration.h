// The class registrations of the system's Open and Save dialogs: reading them in both registry views
// and for both scopes, deciding which one COM uses, and writing and removing the user's own.
#pragma once

#include "library_image.h"

#include <windows.h>

#include <string>

namespace orvpick
{

enum class View
{
    Bits64,
    Bits32,
};

enum class Scope
{
    User,
    Machine,
};

struct DialogClass
{
    const wchar_t* name; // "Open", "Save"
    const CLSID* clsid;
};
extern const DialogClass kDialogClasses[2];

struct Registration
{
    bool present = false; // an InprocServer32 key with a text as its default value
    std::wstring path;    // that text, environment variables expanded
    std::wstring file;    // the same file as this 64-bit program names it (WOW64 redirection)
    LibraryCheck library; // of `file`, for the view's programs
    // The file is named orvpicker.dll or orvpicker32.dll: the stand-in for the product's name until
    // the library carries one (see CheckLibrary).
    bool Ours() const;
};

// The file that programs of the view load for a registered path, as this 64-bit program names it.
std::wstring FileInView(View view, const std::wstring& path);

Registration ReadRegistration(View view, Scope scope, const CLSID& clsid);

// Whether this process runs under Wine, whose COM honours only machine-wide class registrations.
bool UnderWine();

// The registration COM hands to a program of that view and token: on Windows per user over
// machine-wide, and elevated programs skip per user; under Wine machine-wide only.
Scope ScopeInUse(View view, const CLSID& clsid, bool elevated);

// Writes the user's registration of both classes in the view (DLL path, ThreadingModel Apartment).
bool WriteUserRegistration(View view, const std::wstring& dll);

// Removes the user's registrations of both classes in the view; counts the classes removed.
int RemoveUserRegistration(View view, bool& failed);

int ViewBits(View view);               // 64, 32
const wchar_t* ViewName(View view);    // "64-bit programs"
const wchar_t* ScopeName(Scope scope); // "per user", "machine-wide"

} // namespace orvpick
