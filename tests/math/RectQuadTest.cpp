/*
 * Checks RectF overlap, containment and edge arithmetic, then Quad's corners, cached facts,
 * transforms, colours and texture coordinates. Corners are edited through EditPoint, after which
 * the cached rectangle and convexity facts must follow the new corners. Bounds are computed
 * lazily: a quad built from a rectangle keeps that rectangle as given until it is marked dirty.
 * Negative sizes and counter-clockwise orders are used throughout to show how the code normalises
 * or rejects them.
 */
#include <gtest/gtest.h>

#include "engine/math/Quad.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::Quad;
using KX2::RectF;
using Point = KX2::Point_t<float>;

void ExpectRect(const RectF& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}

// Only x and y change; each corner keeps its texture coordinates and colour.
void SetCorners(Quad& q, const Point (&corners)[4]) {
    for (int i = 0; i < 4; ++i) {
        q.EditPoint(i).x = corners[i].x;
        q.EditPoint(i).y = corners[i].y;
    }
}

TEST(RectF, IntersectsAndContains) {
    const RectF base(0, 0, 10, 10);
    struct Case {
        RectF other;
        bool intersects, contains;
    };
    // Intersection needs a strictly positive overlap, so touching edges fail. Containment allows
    // coinciding edges, which is why the zero-size rectangle on the left edge is contained yet
    // does not intersect.
    const Case cases[] = {
        {RectF(10, 0, 5, 5), false, false},  // touching
        {RectF(9.5f, 0, 5, 5), true, false},
        {RectF(5, 5, 0, 0), true, true},
        {RectF(0, 5, 0, 0), false, true},  // a zero width needs dx > 0
        {RectF(0, 0, 10, 10), true, true},  // coinciding edges
        {RectF(2, 2, -1, 3), false, false}, // negative size never overlaps
        {RectF(-5, -5, 30, 30), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base.Intersects(c.other), c.intersects) << c.other.x << "," << c.other.y;
        EXPECT_EQ(RectF::Intersects(c.other, base), c.intersects);
        EXPECT_EQ(base.Contains(c.other), c.contains) << c.other.x << "," << c.other.y;
        // The static Contains takes the inner rectangle first and the outer one second.
        EXPECT_EQ(RectF::Contains(c.other, base), c.contains);
    }
    EXPECT_FALSE(RectF(0, 0, 0, 10).Intersects(RectF(0, 0, 5, 5)));
}

TEST(RectF, ContainsPointIsHalfOpen) {
    const RectF r(0, 0, 10, 10);
    EXPECT_TRUE(r.ContainsPoint(0, 0));
    EXPECT_TRUE(r.ContainsPoint(9.99f, 5));
    EXPECT_FALSE(r.ContainsPoint(10, 5));
    EXPECT_FALSE(r.ContainsPoint(5, 10));
}

TEST(RectF, IntersectAndInflateRespectNegativeSizes) {
    // A negative width is read from its far edge, so (10, 0, -10, 10) covers 0..10 and overlaps
    // (5..15) in 5, 5, 5, 5.
    ExpectRect(RectF::Intersect(RectF(10, 0, -10, 10), RectF(5, 5, 10, 10)), 5, 5, 5, 5);
    const RectF apart = RectF::Intersect(RectF(0, 0, 2, 2), RectF(5, 0, 2, 2));
    EXPECT_LE(apart.w, 0.0f);
    RectF grown(10, 10, 5, 5);
    // Inflate grows each side by the amount: (10, 10, 5, 5) by (1, 2) becomes 9, 8, 7, 9. A
    // negative size grows toward its own far side, so x moves from 10 to 11.
    ExpectRect(grown.Inflate(1, 2), 9, 8, 7, 9);
    RectF mirrored(10, 10, -5, -5);
    ExpectRect(mirrored.Inflate(1, 1), 11, 11, -7, -7);
    RectF shrunk(0, 0, 10, 10);
    ExpectRect(shrunk.Inflate(-1, -1), 1, 1, 8, 8);
}

TEST(RectF, EdgeSetters) {
    RectF r(0, 0, 10, -10);
    // SetMaxX keeps the width and moves x to 100 - 10 = 90. With the height of -10 the lowest y is
    // y - 10, so SetMinY(50) sets y to 60.
    r.SetMaxX(100);
    r.SetMinY(50);
    ExpectRect(r, 90, 60, 10, -10);
}

TEST(Quad, DefaultAndRectangleConstruction) {
    Quad q;
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_FALSE(q.IsRectangle());
    EXPECT_TRUE(q.IsConvex());
    // A default quad's colour already counts as changed.
    EXPECT_TRUE(q.GetPoint(2).color.IsChanged());

    Quad mirrored(RectF(10, 20, -5, 8));
    // The negative width is normalised: the corners run clockwise from x 5 to 10, and the texture
    // coordinates follow corner order.
    const float expected[4][4] = {{5, 20, 0, 0}, {10, 20, 1, 0}, {10, 28, 1, 1}, {5, 28, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mirrored.GetPoint(i).x, expected[i][0]);
        EXPECT_EQ(mirrored.GetPoint(i).y, expected[i][1]);
        EXPECT_EQ(mirrored.GetPoint(i).u, expected[i][2]);
        EXPECT_EQ(mirrored.GetPoint(i).v, expected[i][3]);
    }
    // The bounds keep the rectangle as given until something marks them dirty.
    ExpectRect(mirrored.GetBounds(), 10, 20, -5, 8);
    mirrored.SetDirty();
    ExpectRect(mirrored.GetBounds(), 5, 20, 5, 8);
    EXPECT_TRUE(mirrored.IsRectangle());
}

TEST(Quad, CachedFactsFollowTheCorners) {
    struct Case {
        Point corners[4];
        bool rectangle, convex;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, true},
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false, false},  // counter-clockwise
        {{{5, 0}, {10, 5}, {5, 10}, {0, 5}}, false, true},     // diamond
        {{{0, 0}, {10, 0}, {2, 2}, {0, 10}}, false, false},    // dent
        {{{0, 0}, {5, 0}, {10, 0}, {5, 0}}, false, true},      // collinear: zero turns pass
    };
    for (const Case& c : cases) {
        Quad q;
        SetCorners(q, c.corners);
        EXPECT_EQ(q.IsRectangle(), c.rectangle) << c.corners[2].x;
        EXPECT_EQ(q.IsConvex(), c.convex) << c.corners[2].x;
    }
}

TEST(Quad, TransformRewindsMirroredQuads) {
    Quad q(RectF(0, 0, 10, 5));
    const KX2::Matrix3x3 mirror(-1, 0, 0, 0, 1, 0, 0, 0, 1);
    // A mirror returns false from Transform and swaps corners 1 and 3 so the order is clockwise
    // again; a plain translation returns true and keeps the quad a rectangle.
    EXPECT_FALSE(q.Transform(mirror));
    EXPECT_TRUE(q.IsConvex());
    // Corners 1 and 3 swapped: the order is clockwise again.
    EXPECT_EQ(q.GetPoint(1).x, 0.0f);
    EXPECT_EQ(q.GetPoint(1).y, 5.0f);
    EXPECT_EQ(q.GetPoint(3).x, -10.0f);
    EXPECT_EQ(q.GetPoint(3).y, 0.0f);
    ExpectRect(q.GetBounds(), -10, 0, 10, 5);

    Quad plain(RectF(0, 0, 10, 5));
    KX2::Matrix3x3 move;
    move.MakeTranslationMatrix(3, 4);
    EXPECT_TRUE(plain.Transform(move));
    EXPECT_TRUE(plain.IsRectangle());
    ExpectRect(plain.GetBounds(), 3, 4, 10, 5);
}

TEST(Quad, ContainsIsHalfOpenOnCleanRectangles) {
    const Quad square(RectF(0, 0, 10, 10));
    EXPECT_TRUE(square.Contains(Point(0, 0)));
    // A clean rectangle uses half-open bounds; the diamond below counts points on its edges as
    // inside.
    EXPECT_FALSE(square.Contains(Point(10, 5)));
    EXPECT_FALSE(square.Contains(Point(5, 10)));

    Quad diamond;
    SetCorners(diamond, {{5, 0}, {10, 5}, {5, 10}, {0, 5}});
    EXPECT_TRUE(diamond.Contains(Point(7.5f, 2.5f)));  // on an edge
    EXPECT_TRUE(diamond.Contains(Point(5, 5)));
    EXPECT_FALSE(diamond.Contains(Point(1, 1)));
}

TEST(Quad, TranslateMovesValidBoundsOnly) {
    Quad q(RectF(0, 0, 4, 4));
    // Translate moves the bounds along with the corners, and the quad stays a rectangle.
    q.Translate(2, 3);
    ExpectRect(q.GetBounds(), 2, 3, 4, 4);
    EXPECT_TRUE(q.IsRectangle());
    EXPECT_EQ(q.GetPoint(2).x, 6.0f);
}

TEST(Quad, ColoursAndTextures) {
    Quad q(RectF(0, 0, 4, 4));
    KX2::Color half(0.5f, 1.0f, 0.5f, 0.25f);
    // The ARGB value is requested before SetColor; after SetColor the corner colours do not count
    // as changed.
    half.GetARGB();
    q.SetColor(half);
    EXPECT_FALSE(q.GetPoint(0).color.IsChanged());
    // A default Color multiplies without setting the changed flag; a real tint multiplies channel
    // by channel, giving 0.5 * 0.5 = 0.25 for red.
    q.MultiplyColor(KX2::Color());
    EXPECT_FALSE(q.GetPoint(0).color.IsChanged());
    q.MultiplyColor(KX2::Color(0.5f, 0.5f, 1.0f, 1.0f));
    EXPECT_TRUE(q.GetPoint(0).color.IsChanged());
    EXPECT_EQ(q.GetPoint(3).color, KX2::Color(0.25f, 0.5f, 0.5f, 0.25f));

    // With the horizontal flip, corner 0 takes the rectangle's right edge, 0.5 + 0.5 = 1.
    q.SetTextureRect(RectF(0.5f, 0, 0.5f, 0.25f), true, false);
    EXPECT_FLOAT_EQ(q.GetPoint(0).u, 1.0f);  // flipped: 1 -> 0.5 + 0.5
    EXPECT_FLOAT_EQ(q.GetPoint(1).u, 0.5f);
    EXPECT_FLOAT_EQ(q.GetPoint(2).v, 0.25f);
}

TEST(Quad, ResetAndReverseWinding) {
    Quad q(RectF(1, 1, 2, 2));
    // The first call turns clean true facts into clean false; the second marks them dirty, so they
    // are recomputed as true. Reset zeroes the corners, which then count as an empty rectangle.
    EXPECT_FALSE(q.ReverseWinding());
    // Clean true facts become clean false.
    EXPECT_FALSE(q.IsConvex());
    EXPECT_FALSE(q.IsRectangle());
    EXPECT_FALSE(q.ReverseWinding());
    // Clean false facts become dirty and are recomputed.
    EXPECT_TRUE(q.IsConvex());
    EXPECT_TRUE(q.IsRectangle());
    q.Reset();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.IsRectangle());
    EXPECT_EQ(q.GetPoint(2).x, 0.0f);
}

}  // namespace
