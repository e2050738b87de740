// The conformance command's reading of control events: ids are unsigned decimals within 32 bits, so
// the top of the range is well formed and a sign or a wider value is not.
#include "wire_rules.h"

#include <gtest/gtest.h>

namespace
{

TEST(ConformanceRules, ControlEventIdsCoverTheWhole32BitRangeAndNothingElse)
{
    struct Case
    {
        const char* line;
        size_t problems;
    } cases[] = {
        {"pick\t4294967295\t4294967295", 0},
        {"check\t4294967293\t1", 0},
        {"button\t0", 0},
        {"edit\t2147483648\ttext", 0},
        {"activating\t4294967296", 1},
        {"pick\t2\t-1", 1},
        {"pick\t-3\t9999999999", 2},
        {"check\t04\t1", 1},
        // "ready" may name the file manager's protocol after its window, and nothing more.
        {"ready\t66310", 0},
        {"ready\t66310\t2", 0},
        {"ready\t66310\tx", 1},
        {"ready\t66310\t2\t2", 1},
        {"ready", 1},
    };
    for (const Case& c : cases)
    {
        orv::PickerMessage message;
        std::vector<std::string> problems = conformance::CheckLine(c.line, message);
        EXPECT_EQ(problems.size(), c.problems) << c.line << (problems.empty() ? "" : ": " + problems[0]);
    }
}

} // namespace
