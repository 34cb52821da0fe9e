/*
 * Checks system queries and GUID creation mostly by bounds and fixed bits, since memory sizes and
 * random values differ between runs. The text form of a GUID is also compared with a complete
 * fixed string.
 */
#include "platform/Guid.h"
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace {

TEST(SystemInfo, MemorySleepAndRandomNumbers) {
    EXPECT_GT(platform::AvailablePhysicalMemory(), 0u);
    EXPECT_LE(platform::AvailablePhysicalMemory(), platform::TotalPhysicalMemory());
    const auto start = std::chrono::steady_clock::now();
    platform::SleepMilliseconds(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    std::set<uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const uint32_t r = platform::RandomNumber(10);
        EXPECT_LT(r, 10u);
        seen.insert(r);
    }
    // A loose bound: 200 draws from ten values should give nearly all ten.
    EXPECT_GT(seen.size(), 5u);
    EXPECT_EQ(platform::RandomNumber(0), 0u);
}

TEST(Guid, RandomVersionFourInWindowsTextForm) {
    const platform::Guid a = platform::CreateGuid();
    const platform::Guid b = platform::CreateGuid();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Data3 >> 12, 4);
    // The top two bits of this byte are 10, the RFC 4122 variant.
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
    const std::string text = platform::GuidToString(a);
    // 32 hex digits, four hyphens and two braces.
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text[9], '-');
    EXPECT_EQ(text[24], '-');
    EXPECT_EQ(text.back(), '}');
    platform::Guid g;
    g.Data1 = 0x01234567;
    g.Data2 = 0x89AB;
    g.Data3 = 0xCDEF;
    g.Data4 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(platform::GuidToString(g), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
}

}  // namespace
