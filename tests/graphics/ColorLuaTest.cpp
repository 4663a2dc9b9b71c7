/*
 * Checks how Color reads itself from a Lua value and writes itself into a Lua table, and how
 * LoadRect fills a rectangle from a Lua table. Each description is run as a Lua chunk through the
 * fixture's Run, and the returned value is handed to the loader.
 */
#include "engine/graphics/Color.h"
#include "engine/graphics/LoadRect.h"
#include "engine/script/LuaTableRef.h"
#include "tests/script/LuaTestFixture.h"

namespace {

using KX2::Color;
using KX2Test::LuaTest;

TEST_F(LuaTest, ColorLoad) {
    struct Case {
        const char* desc;
        Color expected;
    };
    // A number is a packed ARGB word and a table gives channels in a, r, g, b order, with named
    // keys overriding positions. For "4294967296 + 255" only 0x000000FF survives, so a, r and g
    // come out 0 and b comes out 1.
    const Case cases[] = {
        {"4278255360", Color(1, 0, 1, 0)},
        {"{0.5}", Color(0.5f, 1, 1, 1)},
        {"{r = 0}", Color(1, 0, 1, 1)},
        {"{0.5, 0.25, 0.75, 1}", Color(0.5f, 0.25f, 0.75f, 1)},
        {"{a = 0.1, 0.5, 0.25, b = '0'}", Color(0.1f, 0.25f, 1, 1)},  // keys win, strings ignored
        {"'red'", Color(1, 1, 1, 1)},
        {"-1", Color(1, 1, 1, 1)},           // all 32 low bits set
        {"4294967296 + 255", Color(0, 0, 0, 1)},  // only the low 32 bits count
        {"1e300", Color(0, 0, 0, 0)},        // beyond 64 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        Color color;
        color.Load(Run(std::string("return ") + c.desc));
        EXPECT_FLOAT_EQ(color.a, c.expected.a);
        EXPECT_FLOAT_EQ(color.r, c.expected.r);
        EXPECT_FLOAT_EQ(color.g, c.expected.g);
        EXPECT_FLOAT_EQ(color.b, c.expected.b);
    }
}

TEST_F(LuaTest, ColorLoadMarksTheCacheStale) {
    Color color;
    color.SetARGB(0xFFFFFFFFu);
    color.Load(Run("return {g = 0}"));
    // Load leaves the packed cache out of date, so the next GetARGB recomputes it: 0xFFFFFFFF with
    // g zeroed gives 0xFFFF00FF.
    EXPECT_TRUE(color.IsChanged());
    EXPECT_EQ(color.GetARGB(), 0xFFFF00FFu);
}

TEST_F(LuaTest, ColorSaveWritesChannelsThatAreNotOne) {
    KX2::LuaVar desc = m_Lua->CreateTable();
    Color(0.5f, 0.5f, 1, 1).Save(desc);
    EXPECT_EQ(static_cast<double>(desc.RunFromString("return self.a")), 0.5);
    EXPECT_EQ(static_cast<double>(desc.RunFromString("return self.r")), 0.5);
    EXPECT_TRUE(desc.RunFromString("return self.g").IsNil());

    // A target that is not a table raises exactly one report of the failed table check, and the
    // value stays a number.
    KX2Test::ExpectReports reports;
    KX2::LuaVar notATable = Run("return 3");
    Color().Save(notATable);
    EXPECT_EQ(reports.CountOf("desc.IsTable()"), 1u);
    EXPECT_TRUE(notATable.IsNumber());
}

TEST_F(LuaTest, LoadRectReadsSizesThenEdges) {
    struct Case {
        const char* desc;
        KX2::RectF expected;
    };
    // Sizes are read before edges, so maxx 100 minus w 10 gives x 90. Named keys override
    // positions, and an empty table leaves the starting 9s alone.
    const Case cases[] = {
        {"{w = 10, h = 10, maxx = 100, maxy = 50}", KX2::RectF(90, 40, 10, 10)},
        {"{1, 2, 3, 4}", KX2::RectF(1, 2, 3, 4)},
        {"{x = 5, 1, width = 7, height = -2, miny = 3}", KX2::RectF(5, 5, 7, -2)},
        {"{}", KX2::RectF(9, 9, 9, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        KX2::RectF rect(9, 9, 9, 9);
        KX2::LoadRect(rect, Run(std::string("return ") + c.desc));
        EXPECT_EQ(rect, c.expected);
    }
}

}  // namespace
