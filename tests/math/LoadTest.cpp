/*
 * Runs Lua snippets through the fixture's Run and hands the returned value to VertexPoint::Load
 * and Quad::Load, checking which fields a table overwrites and which keep their earlier values.
 * Positional elements and named keys are mixed to pin down which one wins.
 */
#include "engine/math/Quad.h"
#include "engine/math/VertexPoint.h"
#include "tests/script/LuaTestFixture.h"

namespace {

using KX2::VertexPoint;
using KX2Test::LuaTest;

TEST_F(LuaTest, VertexPointLoadKeepsWhatIsNotGiven) {
    VertexPoint point(7, 8, 0.5f, 0.25f);
    point.color = KX2::Color(1, 0, 0, 1);
    point.Load(Run("return {10, 20}"));
    EXPECT_EQ(point.x, 10.0f);
    EXPECT_EQ(point.y, 20.0f);
    EXPECT_EQ(point.u, 0.5f);
    EXPECT_EQ(point.color, KX2::Color(1, 0, 0, 1));

    // The positional 5 fills x's slot, which the x key overrides, so y keeps 20.
    point.Load(Run("return {x = 1, 5}"));
    EXPECT_EQ(point.x, 1.0f);  // the key wins
    EXPECT_EQ(point.y, 20.0f);

    // Positions run x, y, u, v, so the fourth element sets v while the u key overrides the third.
    point.Load(Run("return {u = 0.75, 9, 9, 9, 0.1, color = 'white', 0xFF00FF00}"));
    EXPECT_EQ(point.u, 0.75f);
    EXPECT_FLOAT_EQ(point.v, 0.1f);
    EXPECT_EQ(point.color, KX2::Color(1, 0, 1, 0));  // element 5 read, since "color" is no colour

    // A nested colour table changes only the channels it names.
    point.Load(Run("return {color = {g = 0.5}}"));
    EXPECT_EQ(point.color.g, 0.5f);
}

TEST_F(LuaTest, QuadLoadReadsARectangleThenCorners) {
    const KX2::Quad rectangle = KX2::Quad::Load(Run("return {x = 2, y = 3, w = 10, h = 4}"));
    EXPECT_TRUE(rectangle.IsRectangle());
    EXPECT_EQ(rectangle.GetBounds(), KX2::RectF(2, 3, 10, 4));
    EXPECT_EQ(rectangle.GetPoint(2).u, 1.0f);

    // A list of four tables sets the corners in order; fields a corner omits keep the values of
    // the default quad.
    const KX2::Quad diamond = KX2::Quad::Load(
        Run("return {{5, 0}, {10, 5, color = 0x80FFFFFF}, {5, 10}, {0, 5, 0.5, 0.5}}"));
    EXPECT_FALSE(diamond.IsRectangle());
    EXPECT_TRUE(diamond.IsConvex());
    EXPECT_EQ(diamond.GetBounds(), KX2::RectF(0, 0, 10, 10));
    EXPECT_NEAR(diamond.GetPoint(1).color.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(diamond.GetPoint(1).u, 1.0f);  // kept from the empty rectangle's corner
    EXPECT_EQ(diamond.GetPoint(3).v, 0.5f);
}

}  // namespace
