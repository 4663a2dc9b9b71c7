/*
 * Implements the rectangle tests and the min/max box helpers. Inflate and Intersect account for
 * negative sizes. Intersects and Contains reject a non-positive size in this rectangle or a
 * negative one in the other, and ContainsPoint compares offsets from x and y as given.
 */
#include "engine/math/RectF.h"

#include <algorithm>
#include <cfloat>

namespace KX2 {

RectF& RectF::Inflate(float dx, float dy) {
    // Flipping the sign for a negative size keeps the growth outward: x 10, w -10 with dx 2
    // becomes x 12, w -14, covering -2 to 12.
    if (w < 0.0f) {
        dx = -dx;
    }
    if (h < 0.0f) {
        dy = -dy;
    }
    x -= dx;
    w += 2.0f * dx;
    y -= dy;
    h += 2.0f * dy;
    return *this;
}

bool RectF::Intersects(float ox, float oy, float ow, float oh) const {
    if (w <= 0.0f || h <= 0.0f || ow < 0.0f || oh < 0.0f) {
        return false;
    }
    const float dx = ox - x;
    const float dy = oy - y;
    return ow + dx > 0.0f && oh + dy > 0.0f && dx < w && dy < h;
}

bool RectF::Contains(float ox, float oy, float ow, float oh) const {
    if (w <= 0.0f || h <= 0.0f || ow < 0.0f || oh < 0.0f) {
        return false;
    }
    const float dx = ox - x;
    const float dy = oy - y;
    return dx >= 0.0f && dy >= 0.0f && ow + dx <= w && oh + dy <= h;
}

bool RectF::ContainsPoint(float px, float py) const {
    const float dx = px - x;
    const float dy = py - y;
    return dx >= 0.0f && dy >= 0.0f && dx < w && dy < h;
}

RectF RectF::Intersect(const RectF& a, const RectF& b) {
    const float left = std::max(std::min(a.x, a.x + a.w), std::min(b.x, b.x + b.w));
    const float top = std::max(std::min(a.y, a.y + a.h), std::min(b.y, b.y + b.h));
    const float right = std::min(std::max(a.x, a.x + a.w), std::max(b.x, b.x + b.w));
    const float bottom = std::min(std::max(a.y, a.y + a.h), std::max(b.y, b.y + b.h));
    return RectF(left, top, right - left, bottom - top);
}

namespace Math {

BoundsBox BoundsBox::Empty() {
    return BoundsBox{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
}

void ExtendBounds(const Point_t<float>& point, BoundsBox& box) {
    // The first point added to an Empty box replaces all four values.
    box.minX = std::min(box.minX, point.x);
    box.minY = std::min(box.minY, point.y);
    box.maxX = std::max(box.maxX, point.x);
    box.maxY = std::max(box.maxY, point.y);
}

}  // namespace Math
}  // namespace KX2
