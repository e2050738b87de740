// The extension the conformance command expects on a save: the selected type's fixed one, else the
// host's default extension as the guide turns it into one, a whole pattern list included.
#include "conversation.h"

#include <gtest/gtest.h>

namespace
{

TEST(ConformanceExtension, TypeFirstThenTheDefaultExtensionAsTheRuleTurnsIt)
{
    struct Case
    {
        const wchar_t* defaultExtension;
        const wchar_t* typeSpec;
        const wchar_t* wanted;
    } cases[] = {
        {L"txt", L"*.csv;*.tsv", L"csv"},
        {L"txt", L" *.csv ", L"csv"},
        {L"txt", L"*.*", L"txt"},
        {L"txt", L"*.tx?", L"txt"},
        {L"txt", L"report*", L"txt"},
        {L"txt", L"*.", L"txt"},
        {L"txt", L"", L"txt"},
        {L".txt", L"*.*", L"txt"},
        {L"*.ini;*.txt", L"*.*", L"ini"},
        {L"ini;txt", L"*.*", L"ini"},
        {L"*.ini", L"*.*", L"ini"},
        {L"*.*", L"*.*", L""},
        {L";txt", L"*.*", L""},
        {L"*.", L"*.*", L""},
        {L"t|t", L"*.*", L""},
        {L"a/b", L"*.*", L""},
        {L"txt.", L"*.*", L""},
        {L"*.txt ", L"*.*", L""},
        // Without a default extension nothing is added, whatever the type.
        {L"", L"*.csv", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conformance::ExtensionToAdd(c.defaultExtension, c.typeSpec), c.wanted)
            << "defext \"" << testing::PrintToString(std::wstring(c.defaultExtension)) << "\", type "
            << testing::PrintToString(std::wstring(c.typeSpec));
}

} // namespace
