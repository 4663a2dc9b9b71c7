/*
 * Checks Color's float channels, how they pack into an ARGB word, and the cached packed value.
 * GetARGB recomputes that value only while the changed flag is set, and comparison ignores it.
 */
#include <gtest/gtest.h>

#include "engine/graphics/Color.h"

namespace {

using KX2::Color;

TEST(Color, DefaultIsWhiteAndMarkedChanged) {
    Color c;
    EXPECT_TRUE(c.IsChanged());
    EXPECT_EQ(c, Color(1, 1, 1, 1));
    EXPECT_EQ(c.GetARGB(), 0xFFFFFFFFu);
    EXPECT_FALSE(c.IsChanged());
}

TEST(Color, PackingRoundsAndClamps) {
    struct Case {
        float a, r, g, b;
        uint32_t packed;
    };
    // Each channel is scaled by 255, rounded and clamped: 0.5 gives 0x80, 1.2 gives 0xFF, -0.1
    // gives 0, 0.998 gives 0xFE and 0.002 gives 0x01.
    const Case cases[] = {
        {1, 0.5f, 1.2f, -0.1f, 0xFF80FF00u},
        {0, 0, 0, 0, 0x00000000u},
        {0.2f, 0.998f, 0.002f, 1, 0x33FE01FFu},
    };
    for (const Case& c : cases) {
        Color color(c.a, c.r, c.g, c.b);
        EXPECT_EQ(color.GetARGB(), c.packed);
    }
}

TEST(Color, CacheIsRecomputedOnlyWhenChanged) {
    Color c;
    c.GetARGB();
    // Writing a field directly does not raise the flag, so only SetChanged makes GetARGB see the
    // new value.
    c.r = 0;
    EXPECT_EQ(c.GetARGB(), 0xFFFFFFFFu);  // not marked: the stale cache stands
    c.SetChanged();
    EXPECT_EQ(c.GetARGB(), 0xFF00FFFFu);
}

TEST(Color, SetARGBAndSetRGB) {
    Color c;
    c.SetARGB(4278255360u);  // 0xFF00FF00
    // SetARGB fills the cache along with the channels, so nothing is left stale.
    EXPECT_FALSE(c.IsChanged());
    EXPECT_EQ(c, Color(1, 0, 1, 0));
    EXPECT_EQ(c.GetARGB(), 0xFF00FF00u);

    Color half(0.5f, 1, 1, 1);
    half.SetRGB(0xAA102030u);  // the top byte is ignored, alpha kept
    EXPECT_FLOAT_EQ(half.a, 0.5f);
    EXPECT_FLOAT_EQ(half.r, 16.0f / 255.0f);
    EXPECT_FLOAT_EQ(half.b, 48.0f / 255.0f);
    EXPECT_EQ(half.GetARGB(), 0x80102030u);
}

TEST(Color, AssignmentCopiesTheCacheAndComparisonIgnoresIt) {
    Color source(1, 0.5f, 0.5f, 0.5f);
    source.GetARGB();
    Color copy;
    copy = source;
    EXPECT_FALSE(copy.IsChanged());
    EXPECT_EQ(copy.GetARGB(), source.GetARGB());
    Color stale(1, 0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(stale == source);
    stale.g = 0.5000001f;
    EXPECT_TRUE(stale != source);
}

}  // namespace
