/*
 * Implements the tolerant scalar comparisons, the floored remainders and the small 2D geometry
 * tests declared with them.
 */
#include "engine/math/GameMath.h"

#include <cmath>

#include "engine/core/Assert.h"

namespace KX2 {
namespace Math {

bool IsNonZero(float value) {
    // The test is strictly greater, so a magnitude of exactly kTolerance counts as zero.
    return std::fabs(value) > kTolerance;
}

bool IsDifferent(float a, float b) {
    const float difference = a - b;
    return std::fabs(difference) > kTolerance;
}

bool IsNearlyEqual(float a, float b) {
    return !IsDifferent(a, b);
}

bool ScalarGreaterEqual0(float value) {
    return value >= -kTolerance;
}

bool ScalarLessEqual(float a, float b) {
    const float difference = a - b;
    return difference <= kTolerance;
}

float Mod(float value, float modulo) {
    KX2_ASSERT(modulo != 0.0f, "");
    if (modulo == 0.0f) {
        return 0.0f;
    }
    const float quotient = value / modulo;
    // Example: Mod(5.5, 2) has matching signs and takes the floor path, giving 1.5. Mod(-1, 3) has
    // mixed signs, so the quotient -0.33 is ceiled to 0 and the remainder is -1; that is negative
    // against a positive modulo, so it becomes 2.
    if ((modulo > 0.0f) == (value >= 0.0f)) {
        return value - modulo * std::floor(quotient);
    }
    const float remainder = value - modulo * std::ceil(quotient);
    if (modulo > 0.0f) {
        return remainder < 0.0f ? remainder + modulo : remainder;
    }
    return remainder > 0.0f ? remainder + modulo : remainder;
}

int32_t Mod(int32_t value, int32_t modulo) {
    KX2_ASSERT(modulo != 0, "");
    // Dividing INT_MIN by -1 traps; the remainder by +-1 (and by 0) is 0 anyway.
    if (modulo == 0 || modulo == 1 || modulo == -1) {
        return 0;
    }
    // C++ truncates toward zero, so -7 % 3 is -1; its sign differs from the modulo's, so it
    // becomes 2.
    int32_t remainder = value % modulo;
    if (remainder != 0 && (remainder < 0) != (modulo < 0)) {
        remainder += modulo;
    }
    return remainder;
}

float ClosestPointOnSegment(const Point_t<float>& a, const Point_t<float>& b,
                            Point_t<float>* out, const Point_t<float>& p) {
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    // d1 is the dot product of a->b with a->p; below zero, p lies before a.
    const float d1 = abx * (p.x - a.x) + aby * (p.y - a.y);
    if (d1 < 0.0f) {
        if (out && out != &a) {
            *out = a;
        }
        return d1;
    }
    // d2 is the dot product of b->a with b->p; below zero, p lies past b, and the returned value
    // is positive.
    const float d2 = (a.x - b.x) * (p.x - b.x) + (a.y - b.y) * (p.y - b.y);
    if (d2 < 0.0f) {
        if (out && out != &b) {
            *out = b;
        }
        return -d2;
    }
    if (out) {
        // d1 + d2 equals the squared length of a-b, so fraction is how far along the segment the
        // foot lies. For a=(0,0), b=(4,0) and p=(1,3), fraction is 4 / 16, giving (1,0).
        const float length = d1 + d2;
        if (length == 0.0f) {
            *out = a;
        } else {
            const float fraction = d1 / length;
            *out = Point_t<float>(a.x + abx * fraction, a.y + aby * fraction);
        }
    }
    return 0.0f;
}

int GetEdgeSide(const Point_t<float>& p, const Point_t<float>& a, const Point_t<float>& b) {
    // A cross product of a-p and b-p that is positive beyond the tolerance means inside.
    const float c = Cross(a.x - p.x, a.y - p.y, b.x - p.x, b.y - p.y);
    if (std::fabs(c) <= kSegmentTolerance) {
        return kEdgeSide_OnLine;
    }
    return c > kSegmentTolerance ? kEdgeSide_Inside : kEdgeSide_Outside;
}

bool IsAxisAlignedRectangle(const Point_t<float>& topLeft, const Point_t<float>& topRight,
                            const Point_t<float>& bottomRight, const Point_t<float>& bottomLeft) {
    // The comparisons are exact; width and height may be zero but not negative.
    return topLeft.x == bottomLeft.x && topLeft.y == topRight.y && bottomRight.x == topRight.x &&
           bottomRight.y == bottomLeft.y && topRight.x >= topLeft.x && bottomLeft.y >= topLeft.y;
}

}  // namespace Math
}  // namespace KX2
