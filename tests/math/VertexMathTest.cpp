/*
 * Checks the polygon and vertex math in Math against hand-worked and random cases. The cases cover
 * segment crossings and their weights, how a clip polygon relates to a quad, and containment both
 * ways. They also cover clipping a quad by a polygon or a rectangle while carrying texture and
 * colour members, masked point interpolation, triangle tests, polygon smoothing, outline offsets
 * and vector lengths. Helpers build polygons and quads from point lists and compare vertex lists
 * within 1e-4. Two seeded random tests feed Intersect many clips: non-convex ones must stop at the
 * walk bound, and convex ones must give convex results inside both inputs.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/GameMath.h"
#include "engine/math/Random.h"
#include "engine/math/VertexMath.h"
#include "tests/support/ReportCapture.h"

namespace {

namespace Math = KX2::Math;
using KX2::PolygonF;
using KX2::Quad;
using KX2::RectF;
using KX2::VertexPoint;
using Point = KX2::Point_t<float>;

// Copies only x and y of each point, in the given order; every other vertex member keeps what the
// two-argument VertexPoint constructor gives it.
PolygonF MakePolygon(std::initializer_list<Point> points) {
    PolygonF polygon;
    for (const Point& p : points) {
        polygon.EditPoints().push_back(VertexPoint(p.x, p.y));
    }
    return polygon;
}

// Overwrites only x and y of the four corners of a default Quad, so each corner keeps the default
// Quad's other members.
Quad MakeQuad(const Point (&corners)[4]) {
    Quad quad;
    for (int i = 0; i < 4; ++i) {
        quad.EditPoint(i).x = corners[i].x;
        quad.EditPoint(i).y = corners[i].y;
    }
    return quad;
}

// Asserts the vertex count first so the indexed reads below stay in range; an ASSERT failure
// returns from this helper only, and each coordinate must then match within 1e-4.
void ExpectPoints(const PolygonF& polygon, std::initializer_list<Point> expected) {
    ASSERT_EQ(polygon.GetPoints().size(), static_cast<int>(expected.size()));
    int i = 0;
    for (const Point& p : expected) {
        EXPECT_NEAR(polygon.GetPoints()[i].x, p.x, 1e-4f) << "vertex " << i;
        EXPECT_NEAR(polygon.GetPoints()[i].y, p.y, 1e-4f) << "vertex " << i;
        ++i;
    }
}

TEST(VertexMath, IntersectSegments) {
    // The call passes a and d as the first segment and c and b as the second. The rows show that a
    // crossing counts only when the first segment ends on the inner side of the second, and only
    // before the first segment's end and before the second's end; the second's start does count.
    struct Case {
        Point a, d, c, b;
        int state;
    };
    const Case cases[] = {
        // First segment goes down across a right-going edge: its end is on the inner side.
        {{5, -5}, {5, 5}, {0, 0}, {10, 0}, Math::kIntersectState_Intersecting},
        {{5, 5}, {5, -5}, {0, 0}, {10, 0}, Math::kIntersectState_None},  // leaving: wrong direction
        {{5, -5}, {5, 0}, {0, 0}, {10, 0}, Math::kIntersectState_None},  // at the first's end
        {{5, -5}, {5, 5}, {-10, 0}, {5, 0}, Math::kIntersectState_None}, // at the second's end
        {{5, -5}, {5, 5}, {5, 0}, {15, 0}, Math::kIntersectState_Intersecting},  // at its start
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, Math::kIntersectState_Collinear},
        {{0, 1}, {10, 1}, {5, 0}, {15, 0}, Math::kIntersectState_Parallel},
        {{5, -5}, {5, 5}, {20, 0}, {30, 0}, Math::kIntersectState_None},
    };
    // Only the two start points are printed, which is enough to tell the rows apart.
    for (const Case& c : cases) {
        EXPECT_EQ(Math::IntersectSegments(c.a, c.d, c.c, c.b), c.state)
            << c.a.x << "," << c.a.y << " " << c.c.x << "," << c.c.y;
    }
}

TEST(VertexMath, CrossingRecord) {
    // The crossing is at (6, 0). It lies 4 of the 10 units along the second segment, so the
    // second's start weighs 0.6, and 2 of the 8 units along the first, so the first's start weighs
    // 0.75.
    Math::SegmentCrossing crossing;
    ASSERT_EQ(Math::IntersectSegments({6, -2}, {6, 6}, {2, 0}, {12, 0}, &crossing),
              Math::kIntersectState_Intersecting);
    EXPECT_FLOAT_EQ(crossing.x, 6.0f);
    EXPECT_FLOAT_EQ(crossing.y, 0.0f);
    EXPECT_FLOAT_EQ(crossing.secondStartWeight, 0.6f);
    EXPECT_FLOAT_EQ(crossing.firstStartWeight, 0.75f);
    EXPECT_TRUE(crossing.awayFromSecondStart);
    // With the first segment moved to x = 2 the crossing falls on the second's start, which gives
    // weight 1 and clears awayFromSecondStart.
    ASSERT_EQ(Math::IntersectSegments({2, -2}, {2, 6}, {2, 0}, {12, 0}, &crossing),
              Math::kIntersectState_Intersecting);
    EXPECT_FALSE(crossing.awayFromSecondStart);
    EXPECT_EQ(crossing.secondStartWeight, 1.0f);
}

TEST(VertexMath, GetClipState) {
    // RectF takes x, y, width and height, so the shape covers 5..15 on both axes, as the result
    // bounds in IntersectGoldenCase also show.
    const Quad square(RectF(5, 5, 10, 10));
    struct Case {
        PolygonF clip;
        Quad shape;
        int state;
    };
    // Inside means the shape lies within the clip and ClipInside that the clip lies within the
    // shape; a two-point clip and an empty default Quad both count as Outside.
    const Case cases[] = {
        // Convex and clockwise but not a rectangle in corner order.
        {MakePolygon({{10, 0}, {10, 10}, {0, 10}, {0, 0}}), square, Math::kClipState_ClipsParts},
        {MakePolygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}), square, Math::kClipState_Inside},
        {MakePolygon({{10, 6}, {14, 10}, {10, 14}, {6, 10}}), square, Math::kClipState_ClipInside},
        {MakePolygon({{30, 0}, {40, 0}, {40, 10}, {30, 10}}), square, Math::kClipState_Outside},
        {MakePolygon({{0, 0}, {20, 0}}), square, Math::kClipState_Outside},
        {MakePolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), square, Math::kClipState_ClipsParts},
        {MakePolygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}), Quad(), Math::kClipState_Outside},
        // A rotated clip entirely inside a rotated shape.
        {MakePolygon({{10, 8}, {12, 10}, {10, 12}, {8, 10}}),
         MakeQuad({{10, 0}, {20, 10}, {10, 20}, {0, 10}}), Math::kClipState_ClipInside},
        // Bounds overlap but the shapes do not.
        {MakePolygon({{0, 0}, {4, 0}, {0, 4}}), MakeQuad({{4, 3}, {8, 3}, {8, 8}, {3, 8}}),
         Math::kClipState_Outside},
    };
    // The row number tells which case failed.
    int row = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Math::GetClipState(c.clip, c.shape), c.state) << "row " << row;
        ++row;
    }
}

TEST(VertexMath, ContainsBothWays) {
    // The clip is a diamond round (10, 10) reaching 10 along each axis, so a point is inside when
    // |x - 10| + |y - 10| <= 10: the 8..12 square fits, while the corner (1, 1) of the next square
    // lies 18 away.
    const PolygonF clip = MakePolygon({{10, 0}, {20, 10}, {10, 20}, {0, 10}});
    EXPECT_TRUE(Math::Contains(clip, Quad(RectF(8, 8, 4, 4))));
    EXPECT_FALSE(Math::Contains(clip, Quad(RectF(1, 1, 4, 4))));
    EXPECT_TRUE(Math::Contains(Quad(RectF(0, 0, 20, 20)), clip));  // edges touch
    // A width of 19 leaves the diamond's vertex (20, 10) outside, and an empty default Quad
    // contains nothing.
    EXPECT_FALSE(Math::Contains(Quad(RectF(0, 0, 19, 20)), clip));
    EXPECT_FALSE(Math::Contains(Quad(), clip));
}

TEST(VertexMath, IntersectGoldenCase) {
    // The clip covers 0..10 and starts at its top-right corner; the result starts at (10, 5),
    // where the clip's first edge enters the 5..15 shape, and keeps the clip's direction.
    const PolygonF clip = MakePolygon({{10, 0}, {10, 10}, {0, 10}, {0, 0}});
    const Quad shape(RectF(5, 5, 10, 10));
    PolygonF result;
    Math::Intersect(clip, shape, result, KX2::kPointProp_U | KX2::kPointProp_V);
    ExpectPoints(result, {{10, 5}, {10, 10}, {5, 10}, {5, 5}});
    // u and v follow the position across the shape: (10 - 5) / 10 gives u 0.5, and y = 5 at the
    // shape's top edge gives v 0.
    EXPECT_FLOAT_EQ(result.GetPoints()[0].u, 0.5f);
    EXPECT_FLOAT_EQ(result.GetPoints()[0].v, 0.0f);
    // The clip corner (10, 10) takes the shape's texture at its position.
    EXPECT_FLOAT_EQ(result.GetPoints()[1].u, 0.5f);
    EXPECT_FLOAT_EQ(result.GetPoints()[1].v, 0.5f);
    EXPECT_TRUE(result.IsConvex());
    EXPECT_EQ(result.GetBounds(), RectF(5, 5, 5, 5));
}

TEST(VertexMath, IntersectRotatedClipCarriesColours) {
    // A diamond across the square's right edge.
    const PolygonF clip = MakePolygon({{15, 5}, {20, 10}, {15, 15}, {10, 10}});
    // The shape spans x 0..15, so the diamond's right half lies outside and the result is its left
    // triangle, listed from (15, 15).
    Quad shape(RectF(0, 0, 15, 20));
    KX2::Color red(1, 1, 0, 0);
    shape.SetColor(red);
    PolygonF result;
    // Colour and alpha are asked for together, as InterpolatePoint requires; every result vertex
    // takes green 0 from the red shape and reports its colour as changed.
    Math::Intersect(clip, shape, result, KX2::kPointProp_Color | KX2::kPointProp_Alpha);
    ExpectPoints(result, {{15, 15}, {10, 10}, {15, 5}});
    for (const VertexPoint& point : result.GetPoints()) {
        EXPECT_NEAR(point.color.g, 0.0f, 1e-5f);
        EXPECT_TRUE(point.color.IsChanged());
    }
}

TEST(VertexMath, IntersectRectangles) {
    Quad shape(RectF(0, 0, 10, 10));
    shape.EditPoint(2).color = KX2::Color(1, 0, 0, 0);
    const KX2::PointMembers all = KX2::kPointProp_All;
    Quad result;
    // The negative width spans x 5..15 with y -5..5; within the 0..10 shape this leaves x 5..10
    // and y 0..5, and the shape's texture gives u 0.5..1 and v 0..0.5.
    Math::IntersectRectangles(result, RectF(15, -5, -10, 10), shape, all);
    // Each row holds x, y, u and v of one corner, in corner order from the top left.
    const float expected[4][4] = {{5, 0, 0.5f, 0}, {10, 0, 1, 0}, {10, 5, 1, 0.5f}, {5, 5, 0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(result.GetPoint(i).x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(result.GetPoint(i).y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(result.GetPoint(i).u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(result.GetPoint(i).v, expected[i][3]) << i;
    }
    // Corner 1 lies outside the shape on both axes: the shape corner with its own members.
    EXPECT_EQ(result.GetPoint(1).color, shape.GetPoint(1).color);
    EXPECT_TRUE(result.IsRectangle());
    EXPECT_EQ(result.GetBounds(), RectF(5, 0, 5, 5));

    // In place: the result may be the shape.
    Math::IntersectRectangles(shape, RectF(15, -5, -10, 10), shape, all);
    // The in-place corner 3 equals corner 3 of the separate result, (5, 5) with u 0.5.
    EXPECT_FLOAT_EQ(shape.GetPoint(3).u, 0.5f);
    EXPECT_FLOAT_EQ(shape.GetPoint(3).x, 5.0f);
}

TEST(VertexMath, InterpolationMasks) {
    // VertexPoint takes x, y, u and v, as the checks on out show.
    VertexPoint a(0, 0, 1, 1);
    a.color = KX2::Color(1, 1, 1, 1);
    VertexPoint b(0, 0, 0, 0);
    b.color = KX2::Color(0, 0, 0, 0);
    VertexPoint out(3, 4, 7, 7);
    out.color.GetARGB();
    Math::InterpolatePoint(out, a, b, 0.25f, KX2::kPointProp_U);
    EXPECT_EQ(out.u, 7.0f);  // U without V changes nothing
    // With frac 1 every member comes wholly from a, so u becomes 1 and the colour equals a's.
    Math::InterpolatePoint(out, a, b, 1.0f, KX2::kPointProp_All);
    EXPECT_EQ(out.u, 1.0f);
    EXPECT_EQ(out.color, a.color);
    EXPECT_TRUE(out.color.IsChanged());
    EXPECT_EQ(out.x, 3.0f);  // the position is never touched

    // Each call below breaks two preconditions, frac outside 0..1 and a bad mask, and each of the
    // four report texts must appear exactly once.
    KX2Test::ExpectReports reports;
    Math::InterpolatePoint(out, a, b, 1.01f, KX2::kPointProp_Color);
    Math::InterpolatePoint(out, a, b, -0.01f, KX2::kPointProp_None);
    EXPECT_EQ(reports.CountOf("Math::ScalarLessEqual(frac, 1.0f)"), 1u);
    EXPECT_EQ(reports.CountOf("Math::ScalarGreaterEqual0(frac)"), 1u);
    EXPECT_EQ(reports.CountOf("pointMembers != kPointProp_None"), 1u);
    EXPECT_EQ(reports.CountOf(
                  "pointMembers.IsSet(kPointProp_Color) == pointMembers.IsSet(kPointProp_Alpha)"),
              1u);
}

TEST(VertexMath, InterpolatePointsInsideAQuad) {
    // The shape covers 0..10 by 0..20, so (5, 10) gets u 0.5 and v 0.5, and (2.5, 15) gets u 0.25
    // and v 0.75; (30, 30) lies outside, and its u of 9 is set first to show it is left alone.
    const Quad shape(RectF(0, 0, 10, 20));
    PolygonF polygon = MakePolygon({{5, 10}, {10, 0}, {2.5f, 15}, {30, 30}});
    polygon.EditPoints()[3].u = 9;
    Math::InterpolatePoints(shape, KX2::kPointProp_U | KX2::kPointProp_V, polygon);
    const auto& points = polygon.GetPoints();
    EXPECT_NEAR(points[0].u, 0.5f, 1e-6f);
    EXPECT_NEAR(points[0].v, 0.5f, 1e-6f);
    EXPECT_NEAR(points[1].u, 1.0f, 1e-6f);
    EXPECT_NEAR(points[2].u, 0.25f, 1e-6f);
    EXPECT_NEAR(points[2].v, 0.75f, 1e-6f);
    EXPECT_EQ(points[3].u, 9.0f);  // outside: unchanged
}

TEST(VertexMath, TrianglesAndWeights) {
    const Point a(0, 0);
    const Point b(10, 0);
    const Point c(0, 10);
    // IsInTriangle takes the point first; b, a, c is the order it accepts, points on an edge count
    // as inside, and the reversed order a, b, c rejects even an inner point.
    EXPECT_TRUE(Math::IsInTriangle(Point(2, 2), b, a, c));
    EXPECT_TRUE(Math::IsInTriangle(Point(5, 5), b, a, c));  // on the edge b-c
    EXPECT_FALSE(Math::IsInTriangle(Point(6, 6), b, a, c));
    EXPECT_FALSE(Math::IsInTriangle(Point(2, 2), a, b, c));  // counter-clockwise order
    // At (2, 3) the weights are x / 10 = 0.2 for b, y / 10 = 0.3 for c and the remaining 0.5 for
    // a.
    const Math::Barycentric w = Math::GetBarycentric(Point(2, 3), a, b, c);
    EXPECT_FLOAT_EQ(w.wa, 0.5f);
    EXPECT_FLOAT_EQ(w.wb, 0.2f);
    EXPECT_FLOAT_EQ(w.wc, 0.3f);
    // Orientation gives (b - a) x (c - a) = 10 * 10 - 0 * 0 = 100, twice the triangle's area.
    EXPECT_FLOAT_EQ(Math::Orientation(a, b, c), 100.0f);
}

TEST(VertexMath, SmoothenPolygon) {
    const PolygonF line = MakePolygon({{0, 0}, {10, 0}, {20, 0}, {20, 10}});
    PolygonF result;
    // The arguments are source, result, first and last vertex of the run, smoothFactor and the
    // flag that the true call below uses for flat ends; a factor of 1 adds no points, so the
    // result is vertices 1 to 3 unchanged.
    Math::SmoothenPolygon(line, result, 1, 3, 1, false);
    ExpectPoints(result, {{10, 0}, {20, 0}, {20, 10}});

    Math::SmoothenPolygon(line, result, 0, 2, 4, true);
    // Two edges with 4 points each plus the final vertex give 2 * 4 + 1 = 9 points, with the inner
    // vertex (10, 0) exactly at index 4.
    ASSERT_EQ(result.GetPoints().size(), 9);
    // Flat ends: zero tangents at the run's first and last vertex.
    EXPECT_NEAR(result.GetPoints()[1].x, 0.625f, 1e-5f);
    EXPECT_NEAR(result.GetPoints()[7].x, 19.375f, 1e-5f);
    EXPECT_EQ(result.GetPoints()[4].x, 10.0f);
    // Inserted points carry a default colour.
    EXPECT_EQ(result.GetPoints()[1].color, KX2::Color());

    // Start = end: once around, beginning and ending with that vertex.
    Math::SmoothenPolygon(line, result, 2, 2, 2, false);
    // Four edges once round at factor 2 give 4 * 2 + 1 = 9 points, from (20, 0) back to (20, 0).
    ASSERT_EQ(result.GetPoints().size(), 9);
    EXPECT_EQ(result.GetPoints()[0].x, 20.0f);
    EXPECT_EQ(result.GetPoints()[8].x, 20.0f);
    EXPECT_EQ(result.GetPoints()[8].y, 0.0f);

    // The result may be the source.
    PolygonF inPlace = line;
    Math::SmoothenPolygon(inPlace, inPlace, 0, 3, 2, false);
    // Three edges at factor 2 give 3 * 2 + 1 = 7 points, the same count a separate result would
    // get.
    EXPECT_EQ(inPlace.GetPoints().size(), 7);
}

TEST(VertexMath, SmoothenPolygonReportsBadArguments) {
    const PolygonF line = MakePolygon({{0, 0}, {10, 0}, {20, 0}});
    PolygonF result;
    KX2Test::ExpectReports reports;
    // A zero factor is reported, and the result still holds three points.
    Math::SmoothenPolygon(line, result, 0, 2, 0, false);
    EXPECT_EQ(result.GetPoints().size(), 3);
    // Two of these calls report startPoint <= endPoint; this one still yields points, and the
    // empty source yields an empty result.
    Math::SmoothenPolygon(line, result, 9, 1, 2, false);  // start beyond the last vertex
    EXPECT_GT(result.GetPoints().size(), 0);
    Math::SmoothenPolygon(PolygonF(), result, 0, 5, 2, false);
    EXPECT_EQ(result.GetPoints().size(), 0);
    EXPECT_EQ(reports.CountOf("0 != smoothFactor"), 1u);
    EXPECT_EQ(reports.CountOf("startPoint <= endPoint"), 2u);
}

TEST(VertexMath, OffsetOutlineCorners) {
    Quad rectangle(RectF(0, 0, 8, 6));
    // The right and bottom corners move in by 1, from 8 to 7 and from 6 to 5, while the top-left
    // corner stays, and the bounds shrink with them.
    Math::OffsetOutlineCorners(rectangle);
    const float expected[4][2] = {{0, 0}, {7, 0}, {7, 5}, {0, 5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(rectangle.GetPoint(i).x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(rectangle.GetPoint(i).y, expected[i][1]) << i;
    }
    EXPECT_EQ(rectangle.GetBounds(), RectF(0, 0, 7, 5));
}

TEST(VertexMath, SetLength) {
    Point v(3, 4);
    // (3, 4) has length 5, so a length of 10 doubles both parts to (6, 8).
    Math::SetLength(v, 10);
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    EXPECT_FLOAT_EQ(v.y, 8.0f);
    Point zero;
    // A zero vector stays zero for a target length of 1 and of 0.
    Math::SetLength(zero, 1);
    EXPECT_EQ(zero.x, 0.0f);
    Math::SetLength(zero, 0);
    EXPECT_EQ(zero.y, 0.0f);
}

TEST(VertexMath, IntersectEndsOnDegenerateInput) {
    struct Case {
        PolygonF clip;
        Quad shape;
    };
    // Each case must end with fewer than 100 points. The cases include a shape whose corners all
    // lie on y = 2, so it has no area, and a shape whose four corners are one point.
    const Case cases[] = {
        {MakePolygon({{0, 0}, {5, 5}, {10, 10}}), Quad(RectF(2, 2, 6, 6))},      // collinear clip
        {MakePolygon({{0, 5}, {10, 0}, {10, 10}}), MakeQuad({{2, 2}, {8, 2}, {8, 2}, {2, 2}})},
        {MakePolygon({{10, 0}, {10, 10}, {0, 10}, {0, 0}}), MakeQuad({{5, 5}, {5, 5}, {5, 5}, {5, 5}})},
        {MakePolygon({{10, 10}, {20, 10}, {20, 20}, {10, 20}}), Quad(RectF(0, 0, 10, 10))},  // corner
        {MakePolygon({{10, 0}, {15, 10}, {10, 20}, {5, 10}}), Quad(RectF(10, 0, 10, 20))},   // vertex on edge
        {MakePolygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), Quad(RectF(5, 5, 10, 10))},      // mirrored clip
    };
    for (const Case& c : cases) {
        // A fresh collector for each case keeps one case's reports apart from the next.
        KX2Test::ExpectReports reports;
        PolygonF result;
        Math::Intersect(c.clip, c.shape, result, KX2::kPointProp_All);
        EXPECT_LT(result.GetPoints().size(), 100);
    }
}

// Random non-convex clips send the walk round and round: its bound ends it,
// and every call returns with a bounded result.
TEST(VertexMath, IntersectWithNonConvexClipsEndsAtTheWalkBound) {
    // A fixed seed makes the 200 inputs the same on every run.
    KX2::Rand rand(7);
    int stopped = 0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        KX2Test::ExpectReports reports;
        PolygonF clip;
        // Four to eight points in random order, which need not form a convex or simple polygon.
        for (int i = rand.GetInt(4, 8); i > 0; --i) {
            clip.EditPoints().push_back(VertexPoint(rand.GetFloat(0, 100), rand.GetFloat(0, 100)));
        }
        const Quad shape(RectF(rand.GetFloat(0, 60), rand.GetFloat(0, 60), rand.GetFloat(10, 40),
                               rand.GetFloat(10, 40)));
        // Only cases that cut the shape reach the walk inside Intersect.
        if (Math::GetClipState(clip, shape) != Math::kClipState_ClipsParts) continue;
        PolygonF result;
        Math::Intersect(clip, shape, result, KX2::kPointProp_All);
        EXPECT_LT(result.GetPoints().size(), 5000) << "iteration " << iteration;
        // The sum of the three bound reports is compared with 0 before +=, so each iteration adds
        // 0 or 1.
        stopped += reports.CountOf("sourceIdx < 1000") + reports.CountOf("clipIdx < 1000") +
                       reports.CountOf("steps < kWalkStepLimit") >
                   0;
    }
    EXPECT_GT(stopped, 10) << "the inputs must reach the bound";
}

// Random convex polygon around a centre: increasing angles run clockwise on the screen.
PolygonF RandomConvex(KX2::Rand& rand, int count, float cx, float cy, float radius) {
    // Sorting the random angles in 0..2π puts the points in angle order round the circle, which
    // keeps the polygon convex.
    std::vector<float> angles(static_cast<size_t>(count));
    for (float& angle : angles) {
        angle = rand.GetFloat(0.0f, 6.2831853f);
    }
    std::sort(angles.begin(), angles.end());
    PolygonF polygon;
    for (const float angle : angles) {
        polygon.EditPoints().push_back(VertexPoint(cx + radius * std::cos(angle), cy + radius * std::sin(angle)));
    }
    return polygon;
}

// Inside or on a clockwise convex polygon, within a rounding allowance.
bool InsideLoosely(const Point& p, const KX2::KXVector<VertexPoint>& points) {
    // For a clockwise polygon, the cross of (a - p) and (b - p) falls below zero when p lies
    // outside edge a-b. The allowance grows with edge length, so an edge 10 long tolerates down to
    // -0.011. With no points the loop does not run and the result is true.
    const int n = points.size();
    for (int i = 0; i < n; ++i) {
        const VertexPoint& a = points[i];
        const VertexPoint& b = points[(i + 1) % n];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (Math::Cross(a.x - p.x, a.y - p.y, b.x - p.x, b.y - p.y) < -1e-3f * (length + 1.0f)) {
            return false;
        }
    }
    return true;
}

TEST(VertexMath, RandomConvexClipsGiveConvexResultsInsideBoth) {
    KX2::Rand rand(2024);
    int cut = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        // The shape is four points on a circle round (50, 50), copied into a Quad's corners.
        const PolygonF shapePolygon = RandomConvex(rand, 4, 50, 50, rand.GetFloat(10, 40));
        Quad shape;
        for (int i = 0; i < 4; ++i) {
            shape.EditPoint(i) = shapePolygon.GetPoints()[i];
        }
        const PolygonF clip = RandomConvex(rand, rand.GetInt(3, 9), rand.GetFloat(20, 80),
                                           rand.GetFloat(20, 80), rand.GetFloat(5, 40));
        // Empty shapes, clips that are not convex and cases that do not cut the shape are skipped,
        // so cut counts only the checked cases.
        if (shape.IsEmpty() || !clip.IsConvex() ||
            Math::GetClipState(clip, shape) != Math::kClipState_ClipsParts) {
            continue;
        }
        ++cut;
        PolygonF result;
        Math::Intersect(clip, shape, result, KX2::kPointProp_U | KX2::kPointProp_V);
        const auto& points = result.GetPoints();
        ASSERT_GE(points.size(), 3) << "iteration " << iteration;
        // Building a PolygonF from the Quad gives InsideLoosely a vertex list for the shape.
        const PolygonF shapeAsPolygon(shape);
        for (const VertexPoint& p : points) {
            ASSERT_TRUE(InsideLoosely(p, clip.GetPoints())) << "iteration " << iteration;
            ASSERT_TRUE(InsideLoosely(p, shapeAsPolygon.GetPoints())) << "iteration " << iteration;
        }
        const int n = points.size();
        for (int i = 0; i < n; ++i) {
            const VertexPoint& p = points[i];
            const VertexPoint& q = points[(i + 1) % n];
            const VertexPoint& r = points[(i + 2) % n];
            // Every three consecutive result vertices must turn the same way, within -0.01, so the
            // result is convex.
            ASSERT_GE(Math::Cross(p.x - r.x, p.y - r.y, q.x - r.x, q.y - r.y), -1e-2f)
                << "iteration " << iteration << " vertex " << i;
        }
    }
    // At least 300 of the 3000 iterations must actually cut the shape for the checks above to mean
    // much.
    EXPECT_GT(cut, 300);
}

}  // namespace
