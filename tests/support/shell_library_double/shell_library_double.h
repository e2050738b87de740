// A stand-in for the shell's library object, which Wine lacks: an in-process server for
// CLSID_ShellLibrary that loads exactly one item the test names and answers that library's default
// save folder. A process that names no item loads nothing, as if no library existed.
#pragma once

#include <shobjidl.h>

#include <string>

extern "C"
{
    // The one item LoadLibraryFromItem accepts, opened with STGM_READ, and the folder that
    // GetDefaultSaveFolder answers for DSFT_DETECT (null: it fails). Both are referenced until the
    // next call; null, null forgets them.
    void ShellLibraryDoubleAccept(IShellItem* library, IShellItem* defaultSaveFolder);
    // Library objects not yet released.
    LONG ShellLibraryDoubleLiveObjects();
}

namespace orvtest
{

// Registers the double for CLSID_ShellLibrary in the prefix's machine-wide classes (the only class
// registrations Wine 8 honours) for the life of the object.
class ShellLibraryRegistration
{
  public:
    ShellLibraryRegistration();
    ~ShellLibraryRegistration();
    ShellLibraryRegistration(const ShellLibraryRegistration&) = delete;
    ShellLibraryRegistration& operator=(const ShellLibraryRegistration&) = delete;

    bool registered() const { return registered_; }

  private:
    std::wstring key_;
    bool registered_ = false;
};

} // namespace orvtest
