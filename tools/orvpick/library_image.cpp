#include "library_image.h"

#include "base/raii.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace orvpick
{

namespace
{

constexpr char kGetClassObject[] = "DllGetClassObject";
constexpr char kCanUnloadNow[] = "DllCanUnloadNow";

template <class T> bool ReadAt(const ImageBytes& bytes, std::uint64_t offset, T& out)
{
    return bytes.Read(offset, &out, sizeof out);
}

// Where an RVA's bytes are in the file: only inside one section's data, which the checks of the
// headers have found whole in the file.
class SectionMap
{
  public:
    explicit SectionMap(std::vector<IMAGE_SECTION_HEADER> sections) : sections_(std::move(sections)) {}

    bool Offset(std::uint32_t rva, std::uint64_t size, std::uint64_t& offset) const
    {
        for (const IMAGE_SECTION_HEADER& section : sections_)
        {
            // Bytes past VirtualSize are in the file but not in the image.
            std::uint64_t extent = section.SizeOfRawData;
            // A VirtualSize of zero sets no limit, and the raw size alone counts.
            if (section.Misc.VirtualSize != 0)
                extent = std::min<std::uint64_t>(extent, section.Misc.VirtualSize);
            std::uint64_t start = section.VirtualAddress;
            // Comparing with what is left of the section avoids adding rva and size. With start
            // 0x1000, extent 0x200 and raw data at 0x400, RVA 0x1180 and size 0x80 just fit and
            // give offset 0x580; size 0x81 is refused.
            if (rva >= start && rva - start <= extent && size <= extent - (rva - start))
            {
                offset = std::uint64_t(section.PointerToRawData) + (rva - start);
                return true;
            }
        }
        return false;
    }

    bool Read(const ImageBytes& bytes, std::uint32_t rva, void* out, std::uint32_t size) const
    {
        std::uint64_t offset = 0;
        return Offset(rva, size, offset) && bytes.Read(offset, out, size);
    }

  private:
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

// Both names read at once: one read per export name whatever the image holds.
constexpr std::uint32_t kLongestName = std::max(sizeof kGetClassObject, sizeof kCanUnloadNow);

template <std::size_t N> bool Is(const char* text, std::uint32_t read, const char (&name)[N])
{
    return read >= N && std::memcmp(text, name, N) == 0;
}

ImageFacts Refused(std::wstring why)
{
    ImageFacts facts;
    facts.beyondLimits = std::move(why);
    return facts;
}

// The fields of the optional header that differ in place between PE32 and PE32+.
struct OptionalLayout
{
    std::uint32_t sizeOfHeaders;
    std::uint32_t directoryCount;
    std::uint32_t directories;
};

// Taking offsets from the SDK's structures lets ReadImageFacts handle both header kinds with one
// sequence of reads.
template <class Header> constexpr OptionalLayout LayoutOf()
{
    return {offsetof(Header, SizeOfHeaders), offsetof(Header, NumberOfRvaAndSizes),
            offsetof(Header, DataDirectory)};
}

// The bytes of a file on a disk. Export names are read a few bytes at a time, mostly in order, so reads
// are served from one window of the file.
class FileBytes final : public ImageBytes
{
  public:
    FileBytes(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}

    std::uint64_t Size() const override { return size_; }

    bool Read(std::uint64_t offset, void* out, std::uint32_t size) const override
    {
        // Testing size first keeps size_ - size from wrapping below zero.
        if (size > size_ || offset > size_ - size)
            return false;
        // The window serves a read only when it holds all of it; a read that runs past its end
        // moves the window to start at that offset.
        if (offset < windowStart_ || offset - windowStart_ + size > window_.size())
        {
            // A read larger than the window goes straight to the caller's buffer and leaves the
            // window as it was.
            if (size > kWindow)
                return ReadFileAt(offset, out, size);
            // Near the end of the file the window is shorter: in a file of 100,000 bytes, a read
            // at 90,000 loads 10,000. The range check above ensures that this still covers size.
            window_.resize(std::size_t(std::min<std::uint64_t>(kWindow, size_ - offset)));
            windowStart_ = offset;
            if (!ReadFileAt(offset, window_.data(), DWORD(window_.size())))
            {
                // After a failed read the contents are unknown, so an empty window makes the next
                // read load afresh.
                window_.clear();
                return false;
            }
        }
        std::memcpy(out, window_.data() + (offset - windowStart_), size);
        return true;
    }

  private:
    static constexpr std::uint32_t kWindow = 64 * 1024;

    bool ReadFileAt(std::uint64_t offset, void* out, DWORD size) const
    {
        // The offset travels with the call, so reads do not depend on the file pointer. The handle
        // is opened without FILE_FLAG_OVERLAPPED, so ReadFile returns only when the read is done.
        // A short read counts as failure.
        OVERLAPPED at = {};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD done = 0;
        return ReadFile(file_, out, size, &done, &at) && done == size;
    }

    // Borrowed: CheckLibrary's UniqueFile owns the handle and outlives this object.
    HANDLE file_;
    std::uint64_t size_;
    // Mutable because Read is const yet moves the window; two threads must not share one object.
    mutable std::vector<unsigned char> window_;
    mutable std::uint64_t windowStart_ = 0;
};

} // namespace

ImageFacts ReadImageFacts(const ImageBytes& bytes)
{
    IMAGE_DOS_HEADER dos;
    if (!ReadAt(bytes, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0)
        return {};
    std::uint64_t ntAt = std::uint32_t(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    if (!ReadAt(bytes, ntAt, signature) || signature != IMAGE_NT_SIGNATURE ||
        !ReadAt(bytes, ntAt + sizeof signature, header))
        return {};
    constexpr WORD kDll = IMAGE_FILE_DLL | IMAGE_FILE_EXECUTABLE_IMAGE;
    if ((header.Characteristics & kDll) != kDll)
        return {};

    std::uint64_t optionalAt = ntAt + sizeof signature + sizeof header;
    WORD magic = 0;
    if (!ReadAt(bytes, optionalAt, magic))
        return {};
    OptionalLayout layout;
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC && header.Machine != IMAGE_FILE_MACHINE_I386)
        layout = LayoutOf<IMAGE_OPTIONAL_HEADER64>();
    else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC && header.Machine != IMAGE_FILE_MACHINE_AMD64)
        layout = LayoutOf<IMAGE_OPTIONAL_HEADER32>();
    else
        return {};
    DWORD sizeOfHeaders = 0;
    DWORD directoryCount = 0;
    if (header.SizeOfOptionalHeader < layout.directories ||
        !ReadAt(bytes, optionalAt + layout.sizeOfHeaders, sizeOfHeaders) || sizeOfHeaders > bytes.Size() ||
        !ReadAt(bytes, optionalAt + layout.directoryCount, directoryCount))
        return {};
    IMAGE_DATA_DIRECTORY exports = {};
    if (directoryCount > IMAGE_DIRECTORY_ENTRY_EXPORT)
    {
        std::uint64_t exportsAt = layout.directories + IMAGE_DIRECTORY_ENTRY_EXPORT * sizeof exports;
        if (exportsAt + sizeof exports > header.SizeOfOptionalHeader ||
            !ReadAt(bytes, optionalAt + exportsAt, exports))
            return {};
    }

    if (header.NumberOfSections > kMaxSections)
        return Refused(L"it has " + std::to_wstring(header.NumberOfSections) + L" sections, more than the " +
                       std::to_wstring(kMaxSections) + L" the loader takes");
    // Every section's data must be in the file: a cut copy is not the library it was cut from.
    std::uint64_t sectionAt = optionalAt + header.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
    for (IMAGE_SECTION_HEADER& section : sections)
    {
        if (!ReadAt(bytes, sectionAt, section) || section.PointerToRawData > bytes.Size() ||
            section.SizeOfRawData > bytes.Size() - section.PointerToRawData)
            return {};
        sectionAt += sizeof section;
    }
    SectionMap map(std::move(sections));

    ImageFacts facts;
    facts.library = true;
    if (header.Machine == IMAGE_FILE_MACHINE_AMD64)
        facts.bitness = 64;
    else if (header.Machine == IMAGE_FILE_MACHINE_I386)
        facts.bitness = 32;
    if (exports.VirtualAddress == 0 || exports.Size == 0)
        return facts;
    IMAGE_EXPORT_DIRECTORY directory;
    if (!map.Read(bytes, exports.VirtualAddress, &directory, sizeof directory))
        return {};
    if (directory.NumberOfNames > kMaxExportNames)
        return Refused(L"it exports " + std::to_wstring(directory.NumberOfNames) + L" names, more than the " +
                       std::to_wstring(kMaxExportNames) + L" an image has ordinals for");
    if (directory.NumberOfNames == 0)
        return facts;
    std::uint64_t namesAt = 0;
    std::vector<DWORD> names(directory.NumberOfNames);
    if (!map.Offset(directory.AddressOfNames, names.size() * sizeof(DWORD), namesAt) ||
        !bytes.Read(namesAt, names.data(), DWORD(names.size() * sizeof(DWORD))))
        return {};
    // In file order, so that the reads of scattered names do not go back and forth over the file.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> places;
    places.reserve(names.size());
    for (DWORD name : names)
    {
        std::uint64_t at = 0;
        // A name outside the image's data is no name of ours, and not worth refusing the image for.
        if (map.Offset(name, kLongestName, at))
            places.emplace_back(at, kLongestName);
        else if (map.Offset(name, sizeof kCanUnloadNow, at))
            places.emplace_back(at, std::uint32_t(sizeof kCanUnloadNow));
    }
    std::sort(places.begin(), places.end());
    for (const auto& [at, size] : places)
    {
        char text[kLongestName];
        if (!bytes.Read(at, text, size))
            continue;
        facts.getClassObject = facts.getClassObject || Is(text, size, kGetClassObject);
        facts.canUnloadNow = facts.canUnloadNow || Is(text, size, kCanUnloadNow);
        if (facts.Server())
            break;
    }
    return facts;
}

// The fit starts as Missing and changes as tests pass, so each early return carries the right
// reason.
LibraryCheck CheckLibrary(const std::wstring& path, int bits)
{
    LibraryCheck check;
    // A directory passes this test, but CreateFileW does not open one without backup semantics, so
    // it ends as NotALibrary.
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return check;
    check.fit = LibraryFit::NotALibrary;
    // Sharing read, write and delete lets the check open a library that others have open, and does
    // not stop them from replacing it meanwhile.
    orv::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size = {};
    // Pipes and devices are refused before a read could wait on them.
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size))
        return check;
    check.facts = ReadImageFacts(FileBytes(file.get(), std::uint64_t(size.QuadPart)));
    if (!check.facts.library)
        return check;
    // The test that the library names orvpicker as its product comes after the exports, once the library
    // carries a version resource; until then status's Registration::Ours goes by the file name.
    if (check.facts.bitness != bits)
        check.fit = LibraryFit::WrongMachine;
    else if (!check.facts.Server())
        check.fit = LibraryFit::NotAServer;
    else
        check.fit = LibraryFit::Fits;
    return check;
}

std::wstring UnfitText(const LibraryCheck& check, int bits)
{
    std::wstring wanted = std::to_wstring(bits) + L"-bit";
    switch (check.fit)
    {
    case LibraryFit::Fits:
        return {};
    case LibraryFit::Missing:
        return L"not found";
    case LibraryFit::NotALibrary:
        if (!check.facts.beyondLimits.empty())
            return L"is not a library (" + check.facts.beyondLimits + L")";
        return L"is not a library";
    case LibraryFit::WrongMachine:
        return L"is not a " + wanted + L" library (it is " +
               (check.facts.bitness ? std::to_wstring(check.facts.bitness) + L"-bit)"
                                    : L"for another machine)");
    case LibraryFit::NotAServer:
        break;
    }
    std::wstring missing;
    if (!check.facts.getClassObject)
        missing = L"DllGetClassObject";
    if (!check.facts.canUnloadNow)
        missing += std::wstring(missing.empty() ? L"" : L" or ") + L"DllCanUnloadNow";
    return L"is not orvpicker (it does not export " + missing + L")";
}

} // namespace orvpick
