// How the settings command judges a library from its bytes: crafted images, well formed and broken at
// each field that leads to the exports, every cut of an image, and the built library read from its file.
#include "library_image.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orvtest
{
namespace
{

using Bytes = std::vector<unsigned char>;

// Counts the reader's work: its reads, and those that go back before the one before.
class MemoryBytes final : public orvpick::ImageBytes
{
  public:
    // The reader sees only the first size bytes of data, so an image can be cut without copying
    // it. Read checks against size alone, so size must not exceed data.size(). The bytes are held
    // by reference and must outlive this object.
    MemoryBytes(const Bytes& data, std::size_t size) : data_(data), size_(size) {}
    explicit MemoryBytes(const Bytes& data) : MemoryBytes(data, data.size()) {}

    std::uint64_t Size() const override { return size_; }
    // A call is counted before its range is checked, so refused reads add to the totals too.
    bool Read(std::uint64_t offset, void* out, std::uint32_t size) const override
    {
        ++reads;
        // Compares where reads start, not where they end: reads at 0, 64, 64 and 32 count one step
        // back, since repeating an offset is not one.
        backward += offset < last ? 1 : 0;
        last = offset;
        // Testing size first keeps size_ - size from wrapping, and no sum of offset and size is
        // formed that could overflow. With size_ 10 and size 4, offset 6 is the last one accepted.
        if (size > size_ || offset > size_ - size)
            return false;
        std::memcpy(out, data_.data() + offset, size);
        return true;
    }

    mutable std::size_t reads = 0;
    mutable std::size_t backward = 0;

  private:
    const Bytes& data_;
    std::size_t size_;
    mutable std::uint64_t last = 0;
};

// Copies bytes because a field's offset need not be aligned for T. T decides how many bytes are
// written, hence the spelled-out Put<WORD> and Put<DWORD>. Nothing checks the range: offset +
// sizeof(T) must lie within bytes.
template <class T> void Put(Bytes& bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <class T> T Get(const Bytes& bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// One section at RVA 0x1000 whose 0x200 bytes (more when many names need it) end the file unless an
// overlay follows: the export directory, the name table and the names. Further sections hold no data.
constexpr std::size_t kNt = 0x40;
// The headers follow one another without gaps: the signature at 0x40, the file header at 0x44 and,
// 20 bytes on, the optional header at 0x58.
constexpr std::size_t kFileHeader = kNt + 4;
constexpr std::size_t kOptional = kFileHeader + sizeof(IMAGE_FILE_HEADER);
constexpr DWORD kRva = 0x1000;
constexpr DWORD kRaw = 0x200;
constexpr DWORD kSectionSize = 0x200;
// 0x200 + 40 = 0x228. This holds only while the headers fit in the first 0x200 bytes, which a
// PE32+ image does with up to four sections; for more, Craft moves the section back.
constexpr std::size_t kNameTable = kRaw + sizeof(IMAGE_EXPORT_DIRECTORY);

// The case tables fill the leading members by position and others by name, so the order of the
// members matters. machine and pe32 are set apart so that a case can pair a machine with the
// optional header of the other bitness.
struct Image
{
    WORD machine = IMAGE_FILE_MACHINE_AMD64;
    bool pe32 = false; // the PE32 optional header, else PE32+
    std::vector<std::string> names = {"DllCanUnloadNow", "DllGetClassObject"};
    std::size_t overlay = 0; // zeros in the file after the section, in no section
    unsigned sections = 1;
    bool namesBackward = false; // the names' texts in the opposite order of the table
};

std::size_t OptionalSize(bool pe32)
{
    return pe32 ? sizeof(IMAGE_OPTIONAL_HEADER32) : sizeof(IMAGE_OPTIONAL_HEADER64);
}
// The export directory is the first data directory, so its entry is where DataDirectory starts:
// 0x60 into the PE32 header, 0x70 into the PE32+ one.
std::size_t ExportEntry(bool pe32)
{
    return kOptional + (pe32 ? offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory)
                             : offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory));
}
std::size_t SectionHeader(bool pe32)
{
    return kOptional + OptionalSize(pe32);
}

// Builds a consistent image in a zero-filled buffer, so whatever is not written here reads as
// zero, the export directory's function fields among them. Tests that need a false header patch
// the returned bytes.
Bytes Craft(const Image& image)
{
    std::size_t texts = 0;
    for (const std::string& name : image.names)
        texts += name.size() + 1;
    // The section starts at the next multiple of 0x200 after the section headers. For 96 sections
    // in PE32+ the headers end at 328 + 96 * 40 = 4168, which rounds up to 4608.
    const DWORD raw = DWORD(std::max<std::size_t>(
        kRaw, (SectionHeader(image.pe32) + image.sections * sizeof(IMAGE_SECTION_HEADER) + 0x1FF) & ~0x1FF));
    // Directory, table and texts, each text with its terminator. The two default names need 40 + 8
    // + 34 = 82 bytes and so get the minimum of 0x200; only long name lists grow the section.
    const DWORD sectionSize = DWORD(std::max<std::size_t>(
        kSectionSize, sizeof(IMAGE_EXPORT_DIRECTORY) + image.names.size() * sizeof(DWORD) + texts));
    Bytes bytes(raw + sectionSize + image.overlay);
    Put<WORD>(bytes, offsetof(IMAGE_DOS_HEADER, e_magic), IMAGE_DOS_SIGNATURE);
    Put<LONG>(bytes, offsetof(IMAGE_DOS_HEADER, e_lfanew), LONG(kNt));
    Put<DWORD>(bytes, kNt, IMAGE_NT_SIGNATURE);
    IMAGE_FILE_HEADER header = {};
    header.Machine = image.machine;
    header.NumberOfSections = WORD(image.sections);
    header.SizeOfOptionalHeader = WORD(OptionalSize(image.pe32));
    header.Characteristics = IMAGE_FILE_DLL | IMAGE_FILE_EXECUTABLE_IMAGE;
    Put(bytes, kFileHeader, header);
    // The entry covers the whole section, not just the 40-byte directory, since the name table and
    // the texts lie behind it.
    IMAGE_DATA_DIRECTORY exports = {kRva, sectionSize};
    if (image.pe32)
    {
        IMAGE_OPTIONAL_HEADER32 optional = {};
        optional.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
        optional.SizeOfHeaders = raw;
        optional.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
        optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT] = exports;
        Put(bytes, kOptional, optional);
    }
    else
    {
        IMAGE_OPTIONAL_HEADER64 optional = {};
        optional.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
        optional.SizeOfHeaders = raw;
        optional.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
        optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT] = exports;
        Put(bytes, kOptional, optional);
    }
    IMAGE_SECTION_HEADER section = {};
    std::memcpy(section.Name, ".edata", 6);
    section.Misc.VirtualSize = sectionSize;
    section.VirtualAddress = kRva;
    section.SizeOfRawData = sectionSize;
    section.PointerToRawData = raw;
    Put(bytes, SectionHeader(image.pe32), section);
    for (unsigned index = 1; index < image.sections; ++index)
    {
        IMAGE_SECTION_HEADER empty = {};
        empty.Misc.VirtualSize = 0x1000;
        // Each empty section gets a page of its own after the first section, so no RVA belongs to
        // two of them. With 0x200 bytes of exports the second section is at 0x2000 and the third
        // at 0x3000.
        empty.VirtualAddress = kRva + ((sectionSize + 0xFFF) & ~0xFFF) + (index - 1) * 0x1000;
        Put(bytes, SectionHeader(image.pe32) + index * sizeof empty, empty);
    }

    IMAGE_EXPORT_DIRECTORY directory = {};
    directory.NumberOfNames = DWORD(image.names.size());
    directory.AddressOfNames = DWORD(kRva + sizeof directory);
    Put(bytes, raw, directory);
    const std::size_t table = raw + sizeof directory;
    std::size_t text = table + image.names.size() * sizeof(DWORD);
    // Texts are written in ascending file order while index picks the table slot. With the two
    // default names backward, slot 1 gets RVA 0x1030 and slot 0 gets 0x1042, 18 bytes later.
    for (std::size_t placed = 0; placed < image.names.size(); ++placed)
    {
        std::size_t index = image.namesBackward ? image.names.size() - 1 - placed : placed;
        Put<DWORD>(bytes, table + index * sizeof(DWORD), DWORD(kRva + text - raw));
        std::memcpy(bytes.data() + text, image.names[index].c_str(), image.names[index].size() + 1);
        text += image.names[index].size() + 1;
    }
    return bytes;
}

struct Facts
{
    bool library;
    int bitness;
    bool getClassObject;
    bool canUnloadNow;
};

constexpr Facts kServer64 = {true, 64, true, true};
// A refused image must report nothing else either: no bitness and no exports, even where its
// headers could be read far enough to tell.
constexpr Facts kNoLibrary = {false, 0, false, false};

std::string Show(const orvpick::ImageFacts& facts)
{
    return "library " + std::to_string(facts.library) + ", " + std::to_string(facts.bitness) +
           "-bit, DllGetClassObject " + std::to_string(facts.getClassObject) + ", DllCanUnloadNow " +
           std::to_string(facts.canUnloadNow);
}

bool Same(const orvpick::ImageFacts& facts, const Facts& expected)
{
    return facts.library == expected.library && facts.bitness == expected.bitness &&
           facts.getClassObject == expected.getClassObject && facts.canUnloadNow == expected.canUnloadNow;
}

using Patch = std::function<void(Bytes&)>;

// Captures by value, because the patch runs after Set has returned. The type of value sets the
// width written, so integer literals need an explicit T.
template <class T> Patch Set(std::size_t offset, T value)
{
    return [=](Bytes& bytes) { Put(bytes, offset, value); };
}

TEST(LibraryImage, CraftedImagesReadAsTheirHeadersAllow)
{
    const Patch none = [](Bytes&) {};
    const std::size_t lfanew = offsetof(IMAGE_DOS_HEADER, e_lfanew);
    const std::size_t sections = kFileHeader + offsetof(IMAGE_FILE_HEADER, NumberOfSections);
    const std::size_t optionalSize = kFileHeader + offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader);
    const std::size_t characteristics = kFileHeader + offsetof(IMAGE_FILE_HEADER, Characteristics);
    // This offset and those below that lie in or behind the optional header are for PE32+, so they
    // suit only cases that keep pe32 false.
    const std::size_t headersSize = kOptional + offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfHeaders);
    const std::size_t directoryCount = kOptional + offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes);
    const std::size_t exportEntry = ExportEntry(false);
    const std::size_t rawSize = SectionHeader(false) + offsetof(IMAGE_SECTION_HEADER, SizeOfRawData);
    const std::size_t rawAt = SectionHeader(false) + offsetof(IMAGE_SECTION_HEADER, PointerToRawData);
    const std::size_t virtualSize = SectionHeader(false) + offsetof(IMAGE_SECTION_HEADER, Misc);
    // 112 + 4 = 116 bytes: the optional header then ends in the middle of the export entry, with
    // its address inside and its size outside.
    const std::size_t shortHeader = exportEntry - kOptional + 4;
    const std::size_t nameCount = kRaw + offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfNames);
    const std::size_t nameTable = kRaw + offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNames);
    // The name's terminator would be the first byte past the section.
    const char cut[] = "DllCanUnloadNow";
    // Puts the 15 letters at file offset 0x3F1 and points the first table entry, which was
    // DllCanUnloadNow, at RVA 0x11F1. The case adds an overlay of zeros, so a reader that ignored
    // the section's end would find a terminator there and accept the name.
    const Patch cutName = [&](Bytes& b) {
        std::memcpy(b.data() + kRaw + kSectionSize - (sizeof cut - 1), cut, sizeof cut - 1);
        Put<DWORD>(b, kNameTable, DWORD(kRva + kSectionSize - (sizeof cut - 1)));
    };
    // Each row changes one thing in an image that would otherwise be accepted. The wrapping rows
    // use sums that look harmless in 32 bits: data at 0xFFFFFF00 with 0x200 bytes would end at
    // 0x100, and a directory at 0xFFFFFFF0 with 40 bytes at 0x18. A single name that leads nowhere
    // is only skipped, while a name table that does refuses the library.
    const struct
    {
        const char* what;
        Image image;
        Patch patch;
        Facts expected;
    } cases[] = {
        {"a DLL exporting both", {}, none, kServer64},
        {"a PE32 DLL for i386", {IMAGE_FILE_MACHINE_I386, true}, none, {true, 32, true, true}},
        {"a DLL for another machine", {IMAGE_FILE_MACHINE_ARM64}, none, {true, 0, true, true}},
        {"one export of the two", {.names = {"DllGetClassObject"}}, none, {true, 64, true, false}},
        {"near names",
         {.names = {"DllGetClassObjectEx", "DllCanUnloadNo", "dllgetclassobject", ""}},
         none,
         {true, 64, false, false}},
        {"no export directory", {}, Set(exportEntry, IMAGE_DATA_DIRECTORY{}), {true, 64, false, false}},
        {"no directories at all", {}, Set<DWORD>(directoryCount, 0), {true, 64, false, false}},
        {"a name in no section is passed over",
         {.names = {"x", "DllGetClassObject", "DllCanUnloadNow"}},
         Set<DWORD>(kNameTable, 0x7FFFFFF0),
         kServer64},
        {"a name cut by the end of its section", {.overlay = 64}, cutName, {true, 64, true, false}},

        {"an executable", {}, Set<WORD>(characteristics, IMAGE_FILE_EXECUTABLE_IMAGE), kNoLibrary},
        {"no MZ", {}, Set<char>(0, 'X'), kNoLibrary},
        {"no PE signature", {}, Set<char>(kNt + 1, 'X'), kNoLibrary},
        {"headers past the end", {}, Set<LONG>(lfanew, 0x7FFFFFF0), kNoLibrary},
        {"headers before the start", {}, Set<LONG>(lfanew, -4), kNoLibrary},
        {"a PE32+ header on i386", {IMAGE_FILE_MACHINE_I386}, none, kNoLibrary},
        {"a PE32 header on x86-64", {IMAGE_FILE_MACHINE_AMD64, true}, none, kNoLibrary},
        {"an unknown optional header", {}, Set<WORD>(kOptional, 0x107), kNoLibrary},
        {"headers larger than the file", {}, Set<DWORD>(headersSize, 0x10000), kNoLibrary},
        {"an optional header too short for its directories", {}, Set<WORD>(optionalSize, 0x60), kNoLibrary},
        {"an export entry past the optional header",
         {},
         Set<WORD>(optionalSize, WORD(shortHeader)),
         kNoLibrary},
        {"more sections than the file holds", {}, Set<WORD>(sections, 0xFFFF), kNoLibrary},
        {"section data past the end", {}, Set<DWORD>(rawSize, 0x10000), kNoLibrary},
        {"section data whose end wraps", {}, Set<DWORD>(rawAt, 0xFFFFFF00), kNoLibrary},
        {"an export directory in no section",
         {},
         Set(exportEntry, IMAGE_DATA_DIRECTORY{0x5000, 40}),
         kNoLibrary},
        {"an export directory across the section's end",
         {.overlay = 64},
         Set(exportEntry, IMAGE_DATA_DIRECTORY{kRva + kSectionSize - 20, 40}),
         kNoLibrary},
        {"an export directory past the section's virtual size",
         {},
         Set<DWORD>(virtualSize, 0x10),
         kNoLibrary},
        {"an export directory at an RVA that wraps",
         {},
         Set(exportEntry, IMAGE_DATA_DIRECTORY{0xFFFFFFF0, 40}),
         kNoLibrary},
        {"a name count past the end", {}, Set<DWORD>(nameCount, 0xFFFFFFFF), kNoLibrary},
        {"a name table in no section", {}, Set<DWORD>(nameTable, 0x9000), kNoLibrary},
    };
    for (const auto& c : cases)
    {
        Bytes bytes = Craft(c.image);
        c.patch(bytes);
        orvpick::ImageFacts facts = orvpick::ReadImageFacts(MemoryBytes(bytes));
        EXPECT_TRUE(Same(facts, c.expected)) << c.what << ": " << Show(facts);
    }
}

// However the headers lie, the reader's work stays that of a real library: the tables a real library
// cannot have are refused unread, and each name is read once, in file order.
TEST(LibraryImage, WorkIsBoundedByWhatARealLibraryHas)
{
    // Returns count names in all, with last at the end of the table behind count - 1 fillers.
    auto many = [](std::size_t count, const char* last) {
        std::vector<std::string> names;
        for (std::size_t index = 0; index + 1 < count; ++index)
            names.push_back("Export" + std::to_string(index));
        names.push_back(last);
        return names;
    };
    using orvpick::kMaxExportNames;
    using orvpick::kMaxSections;
    const struct
    {
        const char* what;
        Image image;
        bool library;
        const wchar_t* reason;
        // Twenty reads leave no room for walking a table, so the refused rows must be turned down
        // on their counts. The accepted row allows one read per name and per section header
        // besides: 65536 + 96 + 20.
        std::size_t reads; // at most
    } cases[] = {
        {"65,535 sections", {.sections = 65535}, false, L"it has 65535 sections, more than the 96", 20},
        {"one section too many", {.sections = kMaxSections + 1}, false, L"it has 97 sections", 20},
        {"400,000 names",
         {.names = many(400000, "DllGetClassObject")},
         false,
         L"it exports 400000 names",
         20},
        {"one name too many",
         {.names = many(kMaxExportNames + 1, "x")},
         false,
         L"it exports 65537 names",
         20},
        {"the most sections and names, scattered",
         {.names = many(kMaxExportNames, "DllCanUnloadNow"), .sections = kMaxSections, .namesBackward = true},
         true,
         L"",
         kMaxExportNames + kMaxSections + 20},
    };
    for (const auto& c : cases)
    {
        Bytes bytes = Craft(c.image);
        // Kept in a variable, unlike in the other tests, because its counters are read after the
        // call.
        MemoryBytes memory(bytes);
        orvpick::ImageFacts facts = orvpick::ReadImageFacts(memory);
        EXPECT_EQ(facts.library, c.library) << c.what;
        // A search from position 0 can match only at the start, so reason is a prefix of the text;
        // an empty one matches any text.
        EXPECT_EQ(facts.beyondLimits.rfind(c.reason, 0), 0u) << c.what;
        EXPECT_LE(memory.reads, c.reads) << c.what;
        // The last row stores its texts against the table's order, so reading them in table order
        // would step back at nearly every name. A limit of two holds only if the names are read by
        // file offset.
        EXPECT_LE(memory.backward, 2u) << c.what;
    }
    // The reason reaches what register and status print.
    orvpick::LibraryCheck check;
    check.fit = orvpick::LibraryFit::NotALibrary;
    // The crafted bytes are a temporary that MemoryBytes refers to; they last until the end of
    // this statement, by which time the facts have been returned.
    check.facts = orvpick::ReadImageFacts(MemoryBytes(Craft({.sections = 65535})));
    EXPECT_EQ(orvpick::UnfitText(check, 64),
              L"is not a library (it has 65535 sections, more than the 96 the loader takes)");
}

TEST(LibraryImage, EveryCutImageIsNoLibrary)
{
    // The crafted image's section ends the file, so no cut keeps all of it.
    for (const Image& image : {Image{}, Image{IMAGE_FILE_MACHINE_I386, true}})
    {
        Bytes bytes = Craft(image);
        // The whole image has to be accepted first, or the refusals below would not be due to the
        // cut.
        ASSERT_TRUE(orvpick::ReadImageFacts(MemoryBytes(bytes)).Server());
        // Runs from an empty file to one byte short. In the last steps the headers and names are
        // all there, and only the section's raw size, running past the end, gives the cut away.
        for (std::size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE(orvpick::ReadImageFacts(MemoryBytes(bytes, size)).library) << size << " bytes";
    }
    // The built library: cut anywhere in its headers, or anywhere in its first half, which its sections
    // run past.
    Bytes library;
    std::string read = ReadBytes(LibraryPath());
    library.assign(read.begin(), read.end());
    ASSERT_TRUE(orvpick::ReadImageFacts(MemoryBytes(library)).Server());
    for (std::size_t size = 0; size < 4096; ++size)
        EXPECT_FALSE(orvpick::ReadImageFacts(MemoryBytes(library, size)).library) << size << " bytes";
    // About 250 cuts spread over the rest of the first half: a library of 1,000,000 bytes is cut
    // every 2000. The step cannot be zero when the loop runs, since the condition then needs more
    // than 8192 bytes.
    for (std::size_t size = 4096; size < library.size() / 2; size += library.size() / 500)
        EXPECT_FALSE(orvpick::ReadImageFacts(MemoryBytes(library, size)).library) << size << " bytes";
}

TEST(LibraryImage, TheBuiltLibraryFitsItsOwnBitnessOnly)
{
    using orvpick::LibraryFit;
    TempDir dir;
    std::string library = ReadBytes(LibraryPath());
    // Without this an unreadable library would make the halved file below empty, and that row
    // would pass without testing a cut.
    ASSERT_FALSE(library.empty());
    // Writes a file into the temporary folder and returns its path. The handle is closed before
    // the path is used, as it was opened without sharing and would block other opens.
    auto write = [&](const wchar_t* name, const std::string& bytes) {
        std::wstring path = dir.File(name);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr));
        CloseHandle(file);
        return path;
    };
    // The rows write their files as the table is built, before the first check runs. A folder
    // exists and so counts as no library, whereas a path with nothing at it is missing.
    const struct
    {
        std::wstring path;
        int bits;
        LibraryFit fit;
    } cases[] = {
        {LibraryPath(), 64, LibraryFit::Fits},
        {LibraryPath(), 32, LibraryFit::WrongMachine},
        {write(L"cut.dll", library.substr(0, library.size() / 2)), 64, LibraryFit::NotALibrary},
        {write(L"text.dll", "not a library\r\n"), 64, LibraryFit::NotALibrary},
        {dir.path(), 64, LibraryFit::NotALibrary},
        {dir.File(L"nothing.dll"), 64, LibraryFit::Missing},
    };
    for (const auto& c : cases)
    {
        orvpick::LibraryCheck check = orvpick::CheckLibrary(c.path, c.bits);
        EXPECT_EQ(check.fit, c.fit) << std::string(c.path.begin(), c.path.end()) << " for " << c.bits
                                    << "-bit";
    }
}

} // namespace
} // namespace orvtest
