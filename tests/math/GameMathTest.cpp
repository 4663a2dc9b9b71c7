/*
 * Table-driven checks of the engine's math helpers: floored modulo for floats and ints, reporting
 * of a zero modulo, tolerance comparisons, the closest point on a segment, and which side of an
 * edge a point lies on. Each row's inputs are streamed into the failure message so a broken row
 * can be found in the output. The reporting test builds its ExpectReports capture before the calls
 * so it can count the check texts afterwards.
 */
#include <climits>

#include <gtest/gtest.h>

#include "engine/math/GameMath.h"
#include "tests/support/ReportCapture.h"

namespace {

namespace Math = KX2::Math;
using Point = KX2::Point_t<float>;

TEST(GameMath, FloatMod) {
    struct Case {
        float value, modulo, expected;
    };
    // The result takes the sign of the modulo, as floored division gives: 5 mod -3 is 5 - (-3)(-2)
    // = -1, and -5 mod -3 is -5 - (-3)(1) = -2.
    const Case cases[] = {
        {-1, 360, 359}, {725, 360, 5}, {-720, 360, 0}, {5, -3, -1},
        {-5, -3, -2},   {0, 7, 0},     {6.5f, 2, 0.5f}, {-0.5f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Math::Mod(c.value, c.modulo), c.expected) << c.value << " mod " << c.modulo;
    }
}

TEST(GameMath, IntMod) {
    struct Case {
        int value, modulo, expected;
    };
    // INT_MIN with -1 would overflow a plain % in C++, so these rows expect 0 without a crash.
    // INT_MIN mod INT_MAX is INT_MAX - 1, since INT_MIN = -2 * INT_MAX + (INT_MAX - 1). INT_MIN
    // mod 3 is 1.
    const Case cases[] = {
        {-7, 3, 2},         {7, -3, -2},      {6, 3, 0},         {-6, 3, 0},
        {INT_MIN, -1, 0},   {INT_MIN, 1, 0},  {INT_MAX, -1, 0},  {INT_MIN, INT_MAX, INT_MAX - 1},
        {INT_MIN, 3, 1},    {-1, INT_MIN, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Math::Mod(c.value, c.modulo), c.expected) << c.value << " mod " << c.modulo;
    }
}

TEST(GameMath, ZeroModuloIsReportedWithoutDividing) {
    // The capture must exist before the calls so that their reports are counted rather than
    // raised.
    KX2Test::ExpectReports reports;
    // A zero modulo returns 0 for both overloads, and each overload reports its own check text
    // once.
    EXPECT_EQ(Math::Mod(INT_MIN, 0), 0);
    EXPECT_EQ(Math::Mod(5.0f, 0.0f), 0.0f);
    EXPECT_EQ(reports.CountOf("modulo != 0"), 1u);
    EXPECT_EQ(reports.CountOf("modulo != 0.0f"), 1u);
}

TEST(GameMath, ToleranceComparisons) {
    struct Case {
        float a, b;
        bool nearlyEqual;
    };
    const Case cases[] = {{0, 0.001f, true}, {1, 1.0009f, true}, {1, 1.001f, false}, {-2, 2, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Math::IsNearlyEqual(c.a, c.b), c.nearlyEqual) << c.a << " " << c.b;
        // Each row also checks that IsDifferent is exactly the negation of IsNearlyEqual.
        EXPECT_EQ(Math::IsDifferent(c.a, c.b), !c.nearlyEqual) << c.a << " " << c.b;
    }
    // IsNonZero looks at the magnitude: 0.001 counts as zero, while -0.0011 does not.
    EXPECT_FALSE(Math::IsNonZero(0.001f));
    EXPECT_TRUE(Math::IsNonZero(-0.0011f));
}

TEST(GameMath, ClosestPointOnSegment) {
    const Point a(0, 0);
    const Point b(10, 0);
    struct Case {
        Point p;
        int sign;  // of the result
        Point expected;
    };
    // The sign is negative when the point projects before a and positive past b, and out is
    // clamped to that endpoint. Zero means the projection falls on the segment, including exactly
    // on a, as with (0, 5).
    const Case cases[] = {
        {Point(-3, 4), -1, a},
        {Point(14, -2), 1, b},
        {Point(4, 7), 0, Point(4, 0)},
        {Point(0, 5), 0, Point(0, 0)},
    };
    for (const Case& c : cases) {
        // Out is preset to a value no row expects, so a call that never writes it fails the row.
        Point out(-99, -99);
        const float result = Math::ClosestPointOnSegment(a, b, &out, c.p);
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        EXPECT_FLOAT_EQ(out.x, c.expected.x);
        EXPECT_FLOAT_EQ(out.y, c.expected.y);
    }
    // A null out pointer is accepted and the sign is still returned.
    EXPECT_LT(Math::ClosestPointOnSegment(a, b, nullptr, Point(-1, 0)), 0.0f);
    Point out;
    // A zero-length segment returns 0 and writes its single point to out.
    EXPECT_EQ(Math::ClosestPointOnSegment(Point(2, 3), Point(2, 3), &out, Point(9, 9)), 0.0f);
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 3.0f);
}

TEST(GameMath, EdgeSideOfAClockwiseEdge) {
    // Top edge of a clockwise square on the screen, going right.
    const Point a(0, 0);
    const Point b(10, 0);
    EXPECT_EQ(Math::GetEdgeSide(Point(5, 5), a, b), Math::kEdgeSide_Inside);
    EXPECT_EQ(Math::GetEdgeSide(Point(5, -5), a, b), Math::kEdgeSide_Outside);
    // (20, 0) lies past the end of the segment but still counts as on the line, so the test is
    // against the infinite line through a and b.
    EXPECT_EQ(Math::GetEdgeSide(Point(20, 0), a, b), Math::kEdgeSide_OnLine);
}

}  // namespace
