#pragma once

#include <cstdint>

#include "engine/core/KXVector.h"
#include "engine/math/Point.h"
#include "engine/math/Polygon.h"
#include "engine/math/Quad.h"
#include "engine/math/RectF.h"
#include "engine/math/VertexPoint.h"

namespace KX2 {
namespace Math {

enum eClipState {
    kClipState_Inside = 0,      // draw the shape unchanged
    kClipState_Outside = 1,     // draw nothing
    kClipState_ClipsParts = 2,  // the clip cuts the shape
    kClipState_ClipInside = 3,  // the clip lies inside the shape
};

enum eIntersectState {
    kIntersectState_None = 0,
    kIntersectState_Collinear = 1,
    kIntersectState_Parallel = 2,
    kIntersectState_Intersecting = 3,
};

// Where two segments cross, filled by IntersectSegments.
struct SegmentCrossing {
    float x = 0.0f;
    float y = 0.0f;
    float secondStartWeight = 0.0f;  // 1 - u
    float firstStartWeight = 0.0f;   // 1 - t
    bool awayFromSecondStart = false;
};

struct Barycentric {
    float wa = 0.0f;
    float wb = 0.0f;
    float wc = 0.0f;
};

int GetClipState(const PolygonF& clip, const Quad& shape);
// Every corner of the convex quad lies inside or on the clip polygon.
bool Contains(const PolygonF& clip, const Quad& inside);
// Every vertex of the polygon lies inside or on the convex quad.
bool Contains(const Quad& outside, const PolygonF& polygon);

// The first shape edge, then clip edge, that the clip crosses into the shape;
// the indices are -1 without one. Give both outputs or neither.
int GetIntersectState(const KXVector<VertexPoint>& clip, const Quad& shape, int* clipIdx = nullptr,
                      int* shapeIdx = nullptr);

// First segment a->d, second c->b. Counts only crossings where the first
// segment passes to the inner side of the second; a segment's start belongs to
// it, its end does not.
int IntersectSegments(const Point_t<float>& a, const Point_t<float>& d, const Point_t<float>& c,
                      const Point_t<float>& b, SegmentCrossing* crossing = nullptr);
float Orientation(const Point_t<float>& a, const Point_t<float>& b, const Point_t<float>& c);

// Appends to the empty result the convex shape cut by the convex clip,
// interpolating the members at the new vertices. For kClipState_ClipsParts only.
void Intersect(const PolygonF& clip, const Quad& shape, PolygonF& result, PointMembers pointMembers);
// The two-rectangle case of Intersect.
void IntersectRectangles(Quad& result, const RectF& clip, const Quad& shape,
                         PointMembers pointMembers);
void InterpolateRectanglePoint(const VertexPoint& origin, const Point_t<float>& point,
                               const VertexPoint& alongX, const VertexPoint& alongY, float width,
                               float height, bool flipX, bool flipY, PointMembers pointMembers,
                               VertexPoint& out);

// Members at each vertex's position, interpolated inside the quad.
void InterpolatePoints(const Quad& shape, PointMembers pointMembers, PolygonF& polygon);
void InterpolatePoint(const Quad& shape, VertexPoint& point, PointMembers pointMembers);
void InterpolatePoint(const Barycentric& weights, VertexPoint& out, const VertexPoint& a,
                      const VertexPoint& b, const VertexPoint& c, PointMembers pointMembers);
// frac weighs a, 1 - frac weighs b.
void InterpolatePoint(VertexPoint& out, const VertexPoint& a, const VertexPoint& b, float frac,
                      PointMembers pointMembers);

// p inside or on the clockwise triangle a, b, c (note the argument order).
bool IsInTriangle(const Point_t<float>& p, const Point_t<float>& b, const Point_t<float>& a,
                  const Point_t<float>& c);
Barycentric GetBarycentric(const Point_t<float>& p, const Point_t<float>& a,
                           const Point_t<float>& b, const Point_t<float>& c);

// Replaces the vertices startPoint..endPoint by cubic curves sampled in steps
// of 1 / smoothFactor; flat ends give zero tangents at the run's ends.
void SmoothenPolygon(const PolygonF& source, PolygonF& result, int startPoint, int endPoint,
                     int smoothFactor, bool flatEnds);

// Moves corners along the normals of edges that point left or straight down,
// for one-pixel outlines.
void OffsetOutlineCorners(Quad& quad);

// A zero vector stays zero.
void SetLength(Point_t<float>& vector, float length);

}  // namespace Math
}  // namespace KX2
