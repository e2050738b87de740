// The wire's one path form, and what a file manager's path is stored as.
#include "text/path_form.h"

#include <gtest/gtest.h>

namespace
{

TEST(PathForm, TheWireFormAndNothingElse)
{
    std::wstring longest = L"C:\\" + std::wstring(MAX_PATH - 4, L'a');
    struct Case
    {
        std::wstring path;
        bool protocol;
        const wchar_t* stored; // null: refused
    } cases[] = {
        {L"C:\\", true, L"C:\\"},
        {L"c:\\windows\\win.ini", true, L"c:\\windows\\win.ini"},
        {L"\\\\server\\share", true, L"\\\\server\\share"},
        {L"\\\\server\\share\\dir\\a b.txt", true, L"\\\\server\\share\\dir\\a b.txt"},
        {L"C:\\x.tar.gz", true, L"C:\\x.tar.gz"},
        {longest, true, longest.c_str()},
        {longest + L"a", false, nullptr},
        {L"", false, nullptr},
        {L"C:", false, nullptr},
        {L"C:windows", false, nullptr},
        {L"\\windows\\win.ini", false, nullptr},
        {L"sub\\x.txt", false, nullptr},
        {L"C:\\windows\\", false, nullptr},
        {L"C:\\windows\\\\x.txt", false, nullptr},
        {L"C:\\windows\\..\\users", false, nullptr},
        {L"C:\\windows\\.\\x", false, nullptr},
        {L"C:\\windows\\..", false, nullptr},
        {L"C:/windows/win.ini", false, nullptr},
        {L"C:\\a/b", false, nullptr},
        {L"C:\\a:stream", false, nullptr},
        {L"C:\\a*", false, nullptr},
        {L"C:\\a\tb", false, nullptr},
        {L"1:\\a", false, nullptr},
        {L"\\\\server", false, nullptr},
        {L"\\\\server\\", false, nullptr},
        {L"\\\\server\\share\\", false, nullptr},
        {L"\\\\\\share", false, nullptr},
        {L"\\\\.\\pipe\\orvpicker-1-2-3", false, nullptr},
        {L"\\\\.\\C:\\x", false, nullptr},
        {L"shell:Desktop", false, nullptr},
        {L"::{20d04fe0-3aea-1069-a2d8-08002b30309d}", false, nullptr},
        {L"::thispc", false, L"::thispc"},
        {L"::ThisPC", false, nullptr},
        {L"C:\\windows.", false, nullptr},
        {L"C:\\windows \\win.ini", false, nullptr},
        {L"C:\\.hidden\\a b", true, L"C:\\.hidden\\a b"},
        {L"C:\\windows\\CON", false, nullptr},
        {L"C:\\a\\nul.txt", false, nullptr},
        {L"C:\\a\\Com7\\x", false, nullptr},
        {L"C:\\a\\lpt1.tar.gz", false, nullptr},
        {L"C:\\a\\console\\com10\\lpt0\\connect.txt", true, L"C:\\a\\console\\com10\\lpt0\\connect.txt"},
        // The platform reserves COM and LPT with the superscript digits one to three as well.
        {L"C:\\a\\COM\u00b9.txt", false, nullptr},
        {L"C:\\a\\com\u00b2", false, nullptr},
        {L"C:\\a\\Lpt\u00b3\\x", false, nullptr},
        {L"C:\\a\\LPT\u00b9.tar.gz", false, nullptr},
        {L"\\\\?\\C:\\a\\lpt\u00b2.txt", false, nullptr},
        {L"C:\\a\\com\u2074.txt", true, L"C:\\a\\com\u2074.txt"},
        {L"C:\\a\\com\u00b9\u00b9\\lpt\u00b3x", true, L"C:\\a\\com\u00b9\u00b9\\lpt\u00b3x"},
        {L"\\\\?\\C:\\windows\\win.ini", false, L"C:\\windows\\win.ini"},
        {L"\\\\?\\UNC\\server\\share\\a", false, L"\\\\server\\share\\a"},
        {L"\\\\?\\unc\\server\\share", false, L"\\\\server\\share"},
        {L"\\\\?\\C:\\windows\\..\\x", false, nullptr},
        {L"\\\\?\\" + longest + L"a", false, nullptr},
        {L"\\\\?\\" + longest, false, longest.c_str()},
        {L"\\\\?\\pipe\\x", false, nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(orv::IsProtocolPath(c.path), c.protocol) << c.path;
        std::optional<std::wstring> stored = orv::AcceptedPickerPath(c.path);
        if (c.stored)
            EXPECT_EQ(stored.value_or(L"<refused>"), c.stored) << c.path;
        else
            EXPECT_FALSE(stored) << c.path;
    }
}

// Here the text is repaired where that is possible without guessing: slashes turn into
// backslashes, repeated and trailing separators go, and dot parts are resolved. A ".." stops at
// the root, so C:\..\..\windows gives C:\windows, and a share keeps its server and share name.
// Relative and drive-relative texts such as C:sub\a give nothing, as they would depend on a
// current folder. A share must begin with two real backslashes: \\server/share/dir is repaired,
// //server/share is not.
TEST(PathForm, WhatTheLibrarySendsIsNormalisedOrNothing)
{
    // Again 259 characters. With \x\.. appended the text has 264, yet it is accepted because the
    // length is judged after the dots are resolved; with one more letter the result itself is 260
    // and is refused.
    std::wstring longest = L"C:\\" + std::wstring(MAX_PATH - 4, L'a');
    struct Case
    {
        std::wstring text;
        const wchar_t* sent; // null: no folder
    } cases[] = {
        {L"C:\\windows", L"C:\\windows"},
        {L"C:\\", L"C:\\"},
        {L"C:\\windows\\..\\users", L"C:\\users"},
        {L"C:\\windows\\.", L"C:\\windows"},
        {L"C:\\windows\\.\\system32\\", L"C:\\windows\\system32"},
        {L"C:\\..\\..\\windows", L"C:\\windows"},
        {L"C:\\windows\\..", L"C:\\"},
        {L"C:/windows/", L"C:\\windows"},
        {L"c:/windows", L"c:\\windows"},
        {L"C:\\windows\\\\system32\\\\\\", L"C:\\windows\\system32"},
        {L"C:\\\\windows", L"C:\\windows"},
        {L"\\\\?\\C:\\windows", L"C:\\windows"},
        {L"\\\\?\\C:\\", L"C:\\"},
        {L"\\\\?\\UNC\\server\\share\\dir", L"\\\\server\\share\\dir"},
        {L"\\\\server\\share\\dir\\..\\..\\..", L"\\\\server\\share"},
        {L"\\\\server\\\\share\\", L"\\\\server\\share"},
        {L"\\\\server/share/dir", L"\\\\server\\share\\dir"},
        {longest, longest.c_str()},
        {longest + L"\\x\\..", longest.c_str()},
        {longest + L"a", nullptr},
        {L"", nullptr},
        {L".", nullptr},
        {L"..\\x", nullptr},
        {L"C:", nullptr},
        {L"C:.", nullptr},
        {L"C:sub\\a", nullptr},
        {L"x\\y", nullptr},
        {L"\\windows", nullptr},
        {L"//server/share", nullptr},
        {L"\\/server/share", nullptr},
        {L"\\\\\\server\\share", nullptr},
        {L"\\\\server", nullptr},
        {L"\\\\server\\..\\share", nullptr},
        {L"\\\\.\\pipe\\x", nullptr},
        {L"\\\\?\\C:", nullptr},
        {L"\\\\?\\pipe\\x", nullptr},
        {L"\\\\?\\", nullptr},
        {L"::thispc", nullptr},
        {L"C:\\a*b", nullptr},
        {L"1:\\a", nullptr},
    };
    for (const Case& c : cases)
    {
        std::optional<std::wstring> sent = orv::ProtocolFormOf(c.text);
        if (c.sent)
        {
            EXPECT_EQ(sent.value_or(L"<none>"), c.sent) << c.text;
            // Ties the two functions together: whatever ProtocolFormOf produces must pass the wire
            // check. A missing result turns into the empty string, which the first test lists as
            // no wire path, so this fails as well.
            EXPECT_TRUE(orv::IsProtocolPath(sent.value_or(L""))) << c.text;
        }
        else
            EXPECT_FALSE(sent) << c.text << " gave " << sent.value_or(L"");
    }
}

} // namespace
