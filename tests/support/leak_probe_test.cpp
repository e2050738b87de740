// The leak measures must see what they are meant to see, or every leak check built on them is blind.
#include "support/leak_probe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(LeakProbe, OneLeakedHandleMovesTheNextHandleValue)
{
    uintptr_t before = orvtest::NextHandleValue();
    EXPECT_EQ(orvtest::NextHandleValue(), before) << "the probe itself must not leak";
    HANDLE leaked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(orvtest::NextHandleValue(), before);
    CloseHandle(leaked);
    EXPECT_EQ(orvtest::NextHandleValue(), before);
}

TEST(LeakProbe, PagefileUsageFollowsCommittedMemory)
{
    size_t before = orvtest::PagefileUsage();
    void* block = VirtualAlloc(nullptr, 64 << 20, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    // Wine counts pages once they are touched.
    memset(block, 1, 64 << 20);
    EXPECT_GE(orvtest::PagefileUsage(), before + (32 << 20));
    VirtualFree(block, 0, MEM_RELEASE);
    EXPECT_LT(orvtest::PagefileUsage(), before + (32 << 20));
}

} // namespace
