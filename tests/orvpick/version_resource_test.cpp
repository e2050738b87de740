// Every shipped binary carries the product's one version in its file properties, read as Windows
// reads them, under the name the release ships it by.
#include "orvpicker_version.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace orvtest
{
namespace
{

// Widens each char by itself, which is right for ASCII text only.
std::wstring Wide(const char* text)
{
    return std::wstring(text, text + strlen(text));
}

// The i686 build's bin folder, a Linux path that Wine shows on Z:.
std::wstring Bin32Dir()
{
    // Unset and empty both give an empty folder, which the test takes as "not built" and skips.
    const char* dir = std::getenv("ORV_BIN32");
    if (!dir || !*dir)
        return {};
    // "/build/bin" becomes "Z:\build\bin".
    std::wstring path = L"Z:" + Wide(dir);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

struct VersionResource
{
    std::vector<unsigned char> block;

    explicit VersionResource(const std::wstring& path)
    {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0)
            return;
        block.resize(size);
        // Clearing drops the zeroed buffer, so a failed read looks the same as a file without a
        // resource.
        if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
            block.clear();
    }

    const VS_FIXEDFILEINFO* Fixed() const
    {
        void* data = nullptr;
        UINT size = 0;
        if (block.empty() || !VerQueryValueW(block.data(), L"\\", &data, &size) ||
            size < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(data);
    }

    // A string of the language and code page that the resource lists first.
    std::wstring Text(const wchar_t* name) const
    {
        // Matches the layout of a translation entry in the resource: two 16-bit values, language
        // first.
        struct Translation
        {
            WORD language;
            WORD codePage;
        };
        void* data = nullptr;
        UINT size = 0;
        if (block.empty() || !VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &data, &size) ||
            size < sizeof(Translation))
            return L"(no translation)";
        const Translation* translation = static_cast<const Translation*>(data);
        wchar_t query[128];
        // The string table is named by both values as four hex digits each: language 0x0409 with
        // code page 0x04b0 gives \StringFileInfo\040904b0\ProductVersion.
        swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage,
                 name);
        // The bracketed placeholders returned on failure match no expected value, so the
        // comparison fails and prints the reason.
        if (!VerQueryValueW(block.data(), query, &data, &size) || size == 0)
            return L"(none)";
        return std::wstring(static_cast<const wchar_t*>(data));
    }
};

TEST(VersionResource, EveryShippedBinaryCarriesTheProductVersion)
{
    struct Case
    {
        std::wstring folder;
        const wchar_t* file;
        const wchar_t* shippedName;
    };
    const Case cases[] = {
        {ProgramDir(), L"orvpicker.dll", L"orvpicker.dll"},
        {Bin32Dir(), L"orvpicker32.dll", L"orvpicker32.dll"},
        {ProgramDir(), L"orvpick.exe", L"orvpick.exe"},
        {ProgramDir(), L"orv_reference.exe", L"orv.exe"},
    };
    const DWORD high = MAKELONG(ORVPICKER_VERSION_MINOR, ORVPICKER_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, ORVPICKER_VERSION_PATCH);
    const std::wstring version = ORVPICKER_VERSION_WIDE;
    for (const Case& c : cases)
    {
        std::wstring path = c.folder + L"\\" + c.file;
        if (c.folder.empty() || !FileExists(path))
        {
            // The i686 build comes after this one when each preset is built and tested in turn.
            std::wcout << L"note: " << c.file << L" is not built (build the windows32 preset); not checked\n";
            continue;
        }
        SCOPED_TRACE(path);
        VersionResource resource(path);
        const VS_FIXEDFILEINFO* fixed = resource.Fixed();
        ASSERT_NE(fixed, nullptr) << "no version resource";
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, high);
        EXPECT_EQ(fixed->dwFileVersionLS, low);
        EXPECT_EQ(fixed->dwProductVersionMS, high);
        EXPECT_EQ(fixed->dwProductVersionLS, low);
        EXPECT_EQ(resource.Text(L"ProductVersion"), version);
        EXPECT_EQ(resource.Text(L"FileVersion"), version);
        EXPECT_EQ(resource.Text(L"ProductName"), L"orvpicker");
        EXPECT_EQ(resource.Text(L"OriginalFilename"), c.shippedName);
        // The licence under which the file is passed on, named as Windows shows it.
        const std::wstring copyright = resource.Text(L"LegalCopyright");
        EXPECT_NE(copyright.find(L"orvpicker contributors"), std::wstring::npos) << copyright;
        EXPECT_NE(copyright.find(L"MIT License"), std::wstring::npos) << copyright;
    }
}

} // namespace
} // namespace orvtest
