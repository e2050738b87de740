// Whether a file can be orvpicker for programs of one bitness, judged from its PE headers and export
// table. The file is read as data, never loaded; register and status judge through this one check.
#pragma once

#include <cstdint>
#include <string>

namespace orvpick
{

// The bytes of an image, read at any offset; a read that does not lie wholly inside fails.
class ImageBytes
{
  public:
    virtual std::uint64_t Size() const = 0;
    virtual bool Read(std::uint64_t offset, void* out, std::uint32_t size) const = 0;

  protected:
    ~ImageBytes() = default;
};

struct ImageFacts
{
    bool library = false;        // a PE DLL whose headers, section table and sections lie whole in the file
    int bitness = 0;             // 64 for x86-64, 32 for i386, 0 for another machine
    bool getClassObject = false; // exports DllGetClassObject
    bool canUnloadNow = false;   // exports DllCanUnloadNow
    // When `library` is false because the headers claim more than any real library has: what.
    std::wstring beyondLimits;
    bool Server() const { return getClassObject && canUnloadNow; }
};

// The most sections the platform's loader takes, and the most export names an image can have (one
// per 16-bit ordinal). Beyond either the file is refused before its tables are read, so any file
// is judged with at most one read of each name, in file order.
inline constexpr unsigned kMaxSections = 96;
inline constexpr unsigned kMaxExportNames = 65536;

// Whatever the bytes hold, the facts of a well-formed image or `library` false.
ImageFacts ReadImageFacts(const ImageBytes& bytes);

enum class LibraryFit
{
    Fits,
    Missing,      // no file of that path
    NotALibrary,  // not a readable, well-formed PE DLL
    WrongMachine, // a library for programs of another bitness or machine
    NotAServer,   // without DllGetClassObject or DllCanUnloadNow
};

struct LibraryCheck
{
    LibraryFit fit = LibraryFit::Missing; // the first test failed
    ImageFacts facts;
};

// The check of `path` as orvpicker for programs of `bits` (64 or 32).
LibraryCheck CheckLibrary(const std::wstring& path, int bits);

// What follows the library's quoted path when it does not fit: "is not a library".
std::wstring UnfitText(const LibraryCheck& check, int bits);

} // namespace orvpick
