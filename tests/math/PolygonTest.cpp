/*
 * Checks PolygonF and the VertexPoint comparison it relies on. Polygons are built by pushing
 * vertices through EditPoints and then setting the closed flag, after which the cached facts
 * (convex, rectangle, bounds) are read back and expected to match the new points. Convexity is
 * defined for a clockwise order on the screen, and Transform or SetRect must keep that order and
 * the bounds consistent. Misuse is observed through captured reports rather than crashes.
 */
#include <gtest/gtest.h>

#include "engine/math/Polygon.h"
#include "engine/math/Quad.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::PolygonF;
using KX2::RectF;
using KX2::VertexPoint;
using Point = KX2::Point_t<float>;

// Vertices take only x and y, and the polygon is closed unless told otherwise.
PolygonF MakePolygon(std::initializer_list<Point> points, bool closed = true) {
    PolygonF polygon;
    for (const Point& p : points) {
        polygon.EditPoints().push_back(VertexPoint(p.x, p.y));
    }
    polygon.SetClosed(closed);
    return polygon;
}

TEST(PolygonF, DefaultPolygon) {
    PolygonF polygon;
    EXPECT_TRUE(polygon.IsConvex());
    EXPECT_FALSE(polygon.IsRectangle());
    EXPECT_TRUE(polygon.IsEmpty());
    EXPECT_TRUE(polygon.UseClosed());
    // A default polygon has room for eight points reserved.
    EXPECT_EQ(polygon.GetPoints().capacity(), 8);
}

TEST(PolygonF, GetIdxWrapsAndReportsMisuse) {
    const PolygonF square = MakePolygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Indexes wrap around the point count: 5 in a four-point square gives 1.
    EXPECT_EQ(square.GetIdx(5), 1);
    EXPECT_EQ(square.GetIdx(0), 0);
    KX2Test::ExpectReports reports;
    // An empty polygon reports its size check and returns index 0.
    EXPECT_EQ(PolygonF().GetIdx(3), 0);
    EXPECT_EQ(reports.CountOf("m_Points.size() > 0"), 1u);
    // A negative index reports "idx >= 0"; the test asks only that the result stays within 0..3.
    const int wrapped = square.GetIdx(-1);
    EXPECT_GE(wrapped, 0);
    EXPECT_LT(wrapped, 4);
    EXPECT_EQ(reports.CountOf("idx >= 0"), 1u);
}

TEST(PolygonF, FromQuadRecomputesItsFacts) {
    const KX2::Quad quad(RectF(0, 0, 10, 10));
    PolygonF polygon(quad);
    EXPECT_EQ(polygon.GetPoints().size(), 4);
    EXPECT_TRUE(polygon.IsRectangle());
    EXPECT_TRUE(polygon.IsConvex());
    // Containment on a polygon built from a rectangle quad is half-open: the right edge x = 10 is
    // outside, the left edge x = 0 is inside.
    EXPECT_FALSE(polygon.Contains(Point(10, 5)));  // right edge: half-open bounds
    EXPECT_TRUE(polygon.Contains(Point(0, 5)));
    EXPECT_EQ(polygon.GetPoints()[2].u, 1.0f);
}

TEST(PolygonF, ConvexityOfConsecutiveTurns) {
    struct Case {
        PolygonF polygon;
        bool convex;
    };
    // Only a clockwise order counts as convex, and a zero turn, as in the straight row, does not
    // break it. Two points count as convex.
    const Case cases[] = {
        {MakePolygon({{0, 0}, {10, 0}, {14, 6}, {5, 12}, {-4, 6}}), true},  // clockwise pentagon
        {MakePolygon({{0, 0}, {-4, 6}, {5, 12}, {14, 6}, {10, 0}}), false}, // counter-clockwise
        {MakePolygon({{0, 0}, {10, 0}, {5, 2}, {10, 10}, {0, 10}}), false}, // dent
        {MakePolygon({{0, 0}, {5, 0}, {10, 0}, {10, 10}}), true},           // straight turn
        {MakePolygon({{0, 0}, {10, 0}}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.polygon.IsConvex(), c.convex) << c.polygon.GetPoints().size();
    }
}

TEST(PolygonF, ContainsCountsEdgesAsInside) {
    const PolygonF diamond = MakePolygon({{5, 0}, {10, 5}, {5, 10}, {0, 5}});
    EXPECT_TRUE(diamond.Contains(Point(5, 5)));
    // (2.5, 2.5) lies on the edge from (5, 0) to (0, 5), so edges count as inside.
    EXPECT_TRUE(diamond.Contains(Point(2.5f, 2.5f)));
    EXPECT_FALSE(diamond.Contains(Point(1, 1)));
    EXPECT_FALSE(diamond.Contains(Point(5, 11)));
}

TEST(PolygonF, ContainsReportsPolygonsItCannotHandle) {
    KX2Test::ExpectReports reports;
    // An open polygon reports the UseClosed check; the next triangle runs counter-clockwise, so it
    // reports the IsConvex check. Each is expected exactly once.
    MakePolygon({{0, 0}, {10, 0}, {10, 10}}, false).Contains(Point(8, 2));
    MakePolygon({{0, 0}, {0, 10}, {10, 10}}).Contains(Point(2, 8));
    EXPECT_EQ(reports.CountOf("UseClosed()"), 1u);
    EXPECT_EQ(reports.CountOf("IsConvex()"), 1u);
}

TEST(PolygonF, TransformRewindsMirroredPolygons) {
    PolygonF polygon = MakePolygon({{0, 0}, {10, 0}, {10, 5}});
    // Mirroring in y reverses the winding, so Transform reverses the order: the old last point
    // (10, 5) becomes the first point at (10, -5). The bounds then span y from -5 to 0.
    polygon.Transform(KX2::Matrix3x3(1, 0, 0, 0, -1, 0, 0, 0, 1));
    EXPECT_TRUE(polygon.IsConvex());
    const auto& points = polygon.GetPoints();
    EXPECT_EQ(points[0].x, 10.0f);
    EXPECT_EQ(points[0].y, -5.0f);
    EXPECT_EQ(points[2].x, 0.0f);
    const RectF& bounds = polygon.GetBounds();
    EXPECT_EQ(bounds.y, -5.0f);
    EXPECT_EQ(bounds.h, 5.0f);
}

TEST(PolygonF, SetRectResizesToFourVertices) {
    for (int count : {7, 2, 0}) {
        PolygonF polygon;
        for (int i = 0; i < count; ++i) {
            polygon.EditPoints().push_back(VertexPoint(float(i), 0));
        }
        // A width of -2 from x 2 puts corner 0 at x 0, and corner 2 at y 3 + 4 = 7. The bounds
        // keep the rectangle as given, whatever the starting point count: 7, 2 or 0.
        polygon.SetRect(RectF(2, 3, -2, 4));
        ASSERT_EQ(polygon.GetPoints().size(), 4);
        EXPECT_EQ(polygon.GetPoints()[0].x, 0.0f);
        EXPECT_EQ(polygon.GetPoints()[2].y, 7.0f);
        EXPECT_TRUE(polygon.IsRectangle());
        EXPECT_EQ(polygon.GetBounds(), RectF(2, 3, -2, 4));
    }
}

TEST(PolygonF, LengthCountsTheClosingEdgeOnlyWhenClosed) {
    // A 3-4-5 triangle: the open path is 5 + 4 = 9, and closing it adds the edge of 3, giving 12.
    EXPECT_FLOAT_EQ(MakePolygon({{0, 0}, {3, 4}, {3, 0}}, false).GetLength(), 9.0f);
    EXPECT_FLOAT_EQ(MakePolygon({{0, 0}, {3, 4}, {3, 0}}).GetLength(), 12.0f);
    EXPECT_EQ(PolygonF().GetLength(), 0.0f);
}

TEST(VertexPoint, IsEqualComparesOnlyMaskedMembers) {
    VertexPoint a(1.0f, 2.0f, 0.5f, 0.5f);
    VertexPoint b(1.0009f, 2.0f, 0.5f, 0.5f);
    // The 0.0009 offset in x is within tolerance.
    EXPECT_TRUE(VertexPoint::IsEqual(KX2::kPointProp_All, a, b));
    b.color.r = 0.999f;
    EXPECT_FALSE(VertexPoint::IsEqual(KX2::kPointProp_All, a, b));
    // Only the masked members are compared, so the red difference is ignored here; with no bits in
    // the mask any two points compare equal.
    EXPECT_TRUE(VertexPoint::IsEqual(KX2::kPointProp_Alpha | KX2::kPointProp_X, a, b));
    b.x = 1.002f;
    EXPECT_FALSE(VertexPoint::IsEqual(KX2::kPointProp_X, a, b));
    EXPECT_TRUE(VertexPoint::IsEqual(KX2::kPointProp_None, a, b));
}

}  // namespace
