/*
 * Checks the Rand generator through ProbeRand, which exposes the raw Next draw so the derived
 * calls can be compared with it draw by draw. Two generators built with the same seed are run side
 * by side: one gives the reference bits and the other the value under test. The range tests also
 * cover inverted bounds, ranges wider than 32 bits, and the global instance.
 */
#include <algorithm>
#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/math/Random.h"
#include "tests/support/ReportCapture.h"

namespace {

// The using-declarations expose Rand's constructors and Next so the tests can draw raw bits.
class ProbeRand : public KX2::Rand {
public:
    using KX2::Rand::Rand;
    using KX2::Rand::Next;
};

// The published generator's first draws of 32 bits for seed 0.
TEST(Rand, Seed0FollowsThePublishedSequence) {
    ProbeRand rand(0);
    const int32_t expected[] = {-1155484576, -723955400, 1033096058, -1690734402, -1557280266,
                                1327362106};
    for (int32_t value : expected) {
        EXPECT_EQ(rand.Next(32), value);
    }
    ProbeRand seeded(42);
    EXPECT_EQ(seeded.Next(32), -1170105035);
}

// Seeds that differ only above bit 48 give the same sequence.
TEST(Rand, OnlyTheLow48BitsOfTheSeedCount) {
    ProbeRand allBits(UINT64_MAX);
    ProbeRand low48((1ULL << 48) - 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(allBits.Next(32), low48.Next(32));
    }
}

// 256 bytes consume 64 draws of 32 bits, each spread over four bytes, the low byte first.
TEST(Rand, NextBytesSpreadsEachDrawLowByteFirst) {
    ProbeRand reference(7);
    KX2::Rand rand(7);
    uint8_t bytes[256];
    rand.NextBytes(bytes);
    for (int draw = 0; draw < 64; ++draw) {
        const uint32_t value = static_cast<uint32_t>(reference.Next(32));
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(bytes[draw * 4 + k], (value >> (8 * k)) & 0xFF) << draw;
        }
    }
}

TEST(Rand, GetIntStaysInItsRange) {
    struct Case {
        int min, max, low, high;  // inclusive result range
    };
    // The maximum is exclusive: 3..7 yields 3 to 6. Inverted bounds give (max, min], so 5, 2
    // yields 3 to 5. INT_MIN..INT_MAX spans more values than an int can hold.
    const Case cases[] = {
        {0, 1, 0, 0},
        {3, 7, 3, 6},
        {5, 2, 3, 5},  // inverted bounds: (max, min]
        {-10, -4, -10, -5},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX - 1},  // range needs 64 bits
        {INT_MAX, INT_MIN, INT_MIN + 1, INT_MAX},
    };
    for (const Case& c : cases) {
        KX2::Rand rand(12345);
        // The seen extremes start at the opposite ends, so the first value moves both of them.
        int seenLow = c.high;
        int seenHigh = c.low;
        for (int i = 0; i < 2000; ++i) {
            const int value = rand.GetInt(c.min, c.max);
            ASSERT_GE(value, c.low) << c.min << ".." << c.max;
            ASSERT_LE(value, c.high) << c.min << ".." << c.max;
            seenLow = std::min(seenLow, value);
            seenHigh = std::max(seenHigh, value);
        }
        // Only ranges under ten values are expected to hit both ends within 2000 draws.
        if (static_cast<int64_t>(c.high) - c.low < 10) {
            EXPECT_EQ(seenLow, c.low);
            EXPECT_EQ(seenHigh, c.high);
        }
    }
}

TEST(Rand, GetIntMatchesTheFlooredRemainderOfTheDraw) {
    ProbeRand reference(99);
    KX2::Rand rand(99);
    for (int i = 0; i < 100; ++i) {
        const int64_t draw = reference.Next(32);
        // The floored remainder keeps negative draws in range: a draw of -5 gives ((-1) + 4) % 4 =
        // 3, so the result is 6.
        const int64_t expected = ((draw % 4) + 4) % 4 + 3;
        ASSERT_EQ(rand.GetInt(3, 7), expected);
    }
}

TEST(Rand, GetIntWithEqualBoundsReportsAndReturnsTheBound) {
    KX2Test::ExpectReports reports;
    KX2::Rand rand(1);
    // Equal bounds report their check and return the bound instead of dividing by an empty range.
    EXPECT_EQ(rand.GetInt(4, 4), 4);
    EXPECT_EQ(reports.CountOf("minValue != maxValueExclusive"), 1u);
}

TEST(Rand, GetFloatRanges) {
    KX2::Rand rand(0);
    // Seed 0's first 24-bit draw is 12263604.
    EXPECT_FLOAT_EQ(rand.GetFloat(0.0f, 1.0f), 12263604.0f / 16777216.0f);
    EXPECT_EQ(rand.GetFloat(2.5f, 2.5f), 2.5f);
    for (int i = 0; i < 2000; ++i) {
        const float unit = rand.GetFloat(0.0f, 1.0f);
        ASSERT_GE(unit, 0.0f);
        // The unit draw is a 24-bit integer divided by 2^24, so it never reaches 1. Inverted
        // bounds give (-10, 10].
        ASSERT_LE(unit, 1.0f - 1.0f / 16777216.0f);
        const float inverted = rand.GetFloat(10.0f, -10.0f);
        ASSERT_GT(inverted, -10.0f);
        ASSERT_LE(inverted, 10.0f);
    }
}

TEST(Random, CreateInstanceReplacesTheGlobalGenerator) {
    KX2::Random::CreateInstance(5);
    const int first = KX2::Random::s_Instance->GetInt(0, 1000);
    KX2::Random::CreateInstance(5);
    EXPECT_EQ(KX2::Random::s_Instance->GetInt(0, 1000), first);
    // The global generator is cleared so later tests do not share its state.
    KX2::Random::s_Instance.reset();
}

}  // namespace
