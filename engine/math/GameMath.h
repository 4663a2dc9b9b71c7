#pragma once

#include <cstdint>

#include "engine/math/Point.h"

namespace KX2 {
namespace Math {

// Scalar comparisons use this tolerance; the difference is rounded to float first.
constexpr float kTolerance = 0.001f;
// Side, segment and triangle tests.
constexpr double kSegmentTolerance = 1e-10;

bool IsNonZero(float value);
bool IsDifferent(float a, float b);
bool IsNearlyEqual(float a, float b);
// value >= 0 and a <= b, each within the tolerance.
bool ScalarGreaterEqual0(float value);
bool ScalarLessEqual(float a, float b);

// Floored remainder: the result has the sign of the modulo or is 0. A zero
// modulo is reported and gives 0.
float Mod(float value, float modulo);
int32_t Mod(int32_t value, int32_t modulo);

// Projects p onto the segment a-b. Negative when p projects before a (out
// becomes a), positive beyond b (out becomes b), else 0 with out the foot of
// the perpendicular. A zero-length segment gives a and 0. out may be null.
float ClosestPointOnSegment(const Point_t<float>& a, const Point_t<float>& b,
                            Point_t<float>* out, const Point_t<float>& p);

// cross(u, v) = u.x * v.y - u.y * v.x, each product rounded to float.
inline float Cross(float ux, float uy, float vx, float vy) {
    const float first = ux * vy;
    const float second = uy * vx;
    return first - second;
}

enum eEdgeSide { kEdgeSide_Inside = 0, kEdgeSide_OnLine = 1, kEdgeSide_Outside = 2 };

// Side of p against the edge a->b of a shape that is clockwise on the screen.
int GetEdgeSide(const Point_t<float>& p, const Point_t<float>& a, const Point_t<float>& b);

// The corners, clockwise on the screen from the top left, make a rectangle on
// the axes (an empty one too).
bool IsAxisAlignedRectangle(const Point_t<float>& topLeft, const Point_t<float>& topRight,
                            const Point_t<float>& bottomRight, const Point_t<float>& bottomLeft);

}  // namespace Math
}  // namespace KX2
