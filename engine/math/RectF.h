#pragma once

#include "engine/math/Point.h"

namespace KX2 {

// Axis-aligned rectangle. A negative width or height means x or y is the far edge.
class RectF {
public:
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;

    constexpr RectF() = default;
    constexpr RectF(float px, float py, float width, float height)
        : x(px), y(py), w(width), h(height) {}

    // Grows every side outwards by dx, dy (negative values shrink).
    RectF& Inflate(float dx, float dy);

    // Overlap with positive area on both axes; touching is not intersecting.
    bool Intersects(float ox, float oy, float ow, float oh) const;
    bool Intersects(const RectF& other) const { return Intersects(other.x, other.y, other.w, other.h); }
    // Asks b with a's values.
    static bool Intersects(const RectF& a, const RectF& b) { return b.Intersects(a); }

    // Whether this rectangle holds the other one; edges may coincide.
    bool Contains(float ox, float oy, float ow, float oh) const;
    bool Contains(const RectF& other) const { return Contains(other.x, other.y, other.w, other.h); }
    // Whether b contains a.
    static bool Contains(const RectF& a, const RectF& b) { return b.Contains(a); }

    // Half-open: the left and top edges belong to the rectangle, the right and bottom do not.
    bool ContainsPoint(float px, float py) const;

    // The overlap of the normalised rectangles; without overlap the width or height is <= 0.
    static RectF Intersect(const RectF& a, const RectF& b);
    RectF Intersect(const RectF& other) const { return Intersect(*this, other); }

    // Move the rectangle, keeping its size, so that the named edge lies at v.
    void SetMinX(float v) { x = w >= 0.0f ? v : v - w; }
    void SetMinY(float v) { y = h >= 0.0f ? v : v - h; }
    void SetMaxX(float v) { x = w >= 0.0f ? v - w : v; }
    void SetMaxY(float v) { y = h >= 0.0f ? v - h : v; }

    bool operator==(const RectF& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(const RectF& o) const { return !(*this == o); }
};

namespace Math {

// A min/max box: min x, min y, max x, max y.
struct BoundsBox {
    float minX;
    float minY;
    float maxX;
    float maxY;

    // Includes nothing: min at the largest float, max at its negation.
    static BoundsBox Empty();
    RectF ToRect() const { return RectF(minX, minY, maxX - minX, maxY - minY); }
};

void ExtendBounds(const Point_t<float>& point, BoundsBox& box);

// The box around the points of [first, last).
template <typename Iterator>
RectF BoundsOf(Iterator first, Iterator last) {
    BoundsBox box = BoundsBox::Empty();
    for (; first != last; ++first) ExtendBounds(*first, box);
    return box.ToRect();
}

}  // namespace Math
}  // namespace KX2
