/*
 * Geometry between a clip polygon and a quad: containment, clip classification, segment crossings,
 * cutting a quad by a clip, clipping a quad to a rectangle, and interpolating texture coordinates
 * and colors at new vertices. GetClipState tries cheap decisive tests first (bounds, rectangle
 * flags, convex containment) and then asks GetIntersectState, which runs IntersectSegments over
 * pairs of edges. Intersect expects the ClipsParts state, starts at the first crossing
 * GetIntersectState reports, and alternates between walking quad and clip edges, adding crossings
 * and enclosed corners. All interpolation ends in Blend. SmoothenPolygon and OffsetOutlineCorners
 * reshape outlines on their own.
 */
#include "engine/math/VertexMath.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Assert.h"
#include "engine/math/GameMath.h"

namespace KX2 {
namespace Math {

namespace {

// A runaway walk ends here; both counters grow by at most the clip's size per step.
constexpr int kWalkCounterLimit = 1000;
constexpr int kWalkStepLimit = 4 * kWalkCounterLimit;

// A lone U or V is ignored: Blend writes texture coordinates only when both are requested, and
// colors only when both color and alpha are.
bool HasTexture(PointMembers members) {
    return members.IsSet(kPointProp_U) && members.IsSet(kPointProp_V);
}

bool HasColor(PointMembers members) {
    return members.IsSet(kPointProp_Color) && members.IsSet(kPointProp_Alpha);
}

// The weighted sum of the members of a, b and c; out may be one of them.
void Blend(const Barycentric& w, VertexPoint& out, const VertexPoint& a, const VertexPoint& b,
           const VertexPoint& c, PointMembers members) {
    // Weights from GetBarycentric sum to one, so (0.5, 0.5, 0) gives the midpoint of a and b.
    if (HasTexture(members)) {
        const float u = w.wa * a.u + w.wb * b.u + w.wc * c.u;
        const float v = w.wa * a.v + w.wb * b.v + w.wc * c.v;
        out.u = u;
        out.v = v;
    }
    if (HasColor(members)) {
        // The Color constructor is given alpha first, then red, green and blue.
        Color blended(w.wa * a.color.a + w.wb * b.color.a + w.wc * c.color.a,
                      w.wa * a.color.r + w.wb * b.color.r + w.wc * c.color.r,
                      w.wa * a.color.g + w.wb * b.color.g + w.wc * c.color.g,
                      w.wa * a.color.b + w.wb * b.color.b + w.wc * c.color.b);
        out.color = blended;
    }
}

void InterpolateInQuad(const Quad& shape, VertexPoint& point, PointMembers members) {
    const VertexPoint& c0 = shape.GetPoint(0);
    const VertexPoint& c1 = shape.GetPoint(1);
    const VertexPoint& c2 = shape.GetPoint(2);
    const VertexPoint& c3 = shape.GetPoint(3);
    // The quad is split along diagonal 0-2 into triangles (0, 1, 2) and (0, 2, 3). A point on the
    // diagonal takes the first, and a point in neither keeps its members unchanged.
    if (IsInTriangle(point, c1, c0, c2)) {
        Blend(GetBarycentric(point, c0, c1, c2), point, c0, c1, c2, members);
    } else if (IsInTriangle(point, c2, c0, c3)) {
        Blend(GetBarycentric(point, c0, c2, c3), point, c0, c2, c3, members);
    }
}

bool SamePosition(const Point_t<float>& a, const Point_t<float>& b) {
    return a.x == b.x && a.y == b.y;
}

// Unit direction of an edge, (0, 0) for a zero-length one.
Point_t<float> Direction(const Point_t<float>& from, const Point_t<float>& to) {
    Point_t<float> d(to.x - from.x, to.y - from.y);
    SetLength(d, 1.0f);
    return d;
}

// Edges pointing left or straight down move their corners for an outline.
bool Shifts(const Point_t<float>& d) {
    return d.x < -kTolerance || (std::fabs(d.x) <= kTolerance && d.y > kTolerance);
}

// Adds (-d.y, d.x), the unit normal of the edge: a leftward edge (-1, 0) moves the corner up by
// one, and a downward edge (0, 1) moves it left by one.
void ShiftByNormal(Point_t<float>& corner, const Point_t<float>& d) {
    corner.x -= d.y;
    corner.y += d.x;
}

}  // namespace

bool Contains(const PolygonF& clip, const Quad& inside) {
    KX2_ASSERT(inside.IsConvex(), "");
    const KXVector<VertexPoint>& points = clip.GetPoints();
    const int n = points.size();
    // Fewer than three clip points enclose nothing; otherwise every quad corner must lie on no
    // edge's outside side.
    if (n < 3) {
        return false;
    }
    const VertexPoint* vertices = points.begin();
    for (int k = 0; k < Quad::kCornerCount; ++k) {
        for (int i = 0; i < n; ++i) {
            if (GetEdgeSide(inside.GetPoint(k), vertices[i], vertices[(i + 1) % n]) ==
                kEdgeSide_Outside) {
                return false;
            }
        }
    }
    return true;
}

bool Contains(const Quad& outside, const PolygonF& polygon) {
    KX2_ASSERT(outside.IsConvex(), "");
    const RectF& bounds = outside.GetBounds();
    // A quad with zero-area bounds holds nothing, while a polygon with no points passes the loop
    // and is reported as contained.
    if (bounds.w <= 0.0f || bounds.h <= 0.0f) {
        return false;
    }
    for (const VertexPoint& vertex : polygon.GetPoints()) {
        for (int i = 0; i < Quad::kCornerCount; ++i) {
            if (GetEdgeSide(vertex, outside.GetPoint(i),
                            outside.GetPoint((i + 1) % Quad::kCornerCount)) == kEdgeSide_Outside) {
                return false;
            }
        }
    }
    return true;
}

int GetClipState(const PolygonF& clip, const Quad& shape) {
    // Fewer than three clip points, an empty shape, or bounds that only touch (Intersects excludes
    // touching) all count as outside.
    if (clip.GetPoints().size() < 3) {
        return kClipState_Outside;
    }
    const RectF& shapeBounds = shape.GetBounds();
    if (shapeBounds.w <= 0.0f || shapeBounds.h <= 0.0f) {
        return kClipState_Outside;
    }
    const RectF& clipBounds = clip.GetBounds();
    if (!clipBounds.Intersects(shapeBounds)) {
        return kClipState_Outside;
    }
    // A rectangular clip equals its bounds, so bounds containment is exact. Two rectangles whose
    // bounds overlap without the clip holding the shape are reported as cutting parts.
    if (clip.IsRectangle()) {
        if (clipBounds.Contains(shapeBounds)) {
            return kClipState_Inside;
        }
        if (shape.IsRectangle()) {
            return kClipState_ClipsParts;
        }
    } else if (shape.IsRectangle() && shapeBounds.Contains(clipBounds)) {
        return kClipState_ClipInside;
    }
    // Containment by edge sides is only tried for convex pairs.
    const bool bothConvex = clip.IsConvex() && shape.IsConvex();
    if (bothConvex) {
        if (Contains(clip, shape)) {
            return kClipState_Inside;
        }
        if (Contains(shape, clip)) {
            return kClipState_ClipInside;
        }
    }
    if (GetIntersectState(clip.GetPoints(), shape) == kIntersectState_Intersecting) {
        return kClipState_ClipsParts;
    }
    // Convex outlines whose bounds overlap, with neither inside the other and no crossing edges,
    // are disjoint.
    if (bothConvex) {
        return kClipState_Outside;
    }
    // Without crossings a non-convex pair is either nested or apart, so one vertex of each decides
    // which.
    if (shape.Contains(clip.GetPoints()[0])) {
        return kClipState_ClipInside;
    }
    if (clip.Contains(shape.GetPoint(0))) {
        return kClipState_Inside;
    }
    return kClipState_Outside;
}

int GetIntersectState(const KXVector<VertexPoint>& clip, const Quad& shape, int* clipIdx,
                      int* shapeIdx) {
    if (clipIdx) {
        KX2_ASSERT(shapeIdx, "");
    }
    const int n = clip.size();
    const VertexPoint* vertices = clip.begin();
    // Shape edges form the outer loop and clip edges the inner one. The first crossing found is
    // reported; collinear or parallel edges never count.
    for (int b = 0; b < Quad::kCornerCount; ++b) {
        const VertexPoint& shapeStart = shape.GetPoint(b);
        const VertexPoint& shapeEnd = shape.GetPoint((b + 1) % Quad::kCornerCount);
        for (int c = 0; c < n; ++c) {
            if (IntersectSegments(vertices[c], vertices[(c + 1) % n], shapeStart, shapeEnd) ==
                kIntersectState_Intersecting) {
                if (clipIdx) {
                    *clipIdx = c;
                }
                if (shapeIdx) {
                    *shapeIdx = b;
                }
                return kIntersectState_Intersecting;
            }
        }
    }
    if (clipIdx) {
        *clipIdx = -1;
    }
    if (shapeIdx) {
        *shapeIdx = -1;
    }
    return kIntersectState_None;
}

int IntersectSegments(const Point_t<float>& a, const Point_t<float>& d, const Point_t<float>& c,
                      const Point_t<float>& b, SegmentCrossing* crossing) {
    // The segments are a to d and c to b. e is zero for parallel lines, l is zero when c lies on
    // the line through a and d, and m is zero when a lies on the line through c and b.
    if (crossing) {
        *crossing = SegmentCrossing();
    }
    const float rx = d.x - a.x;
    const float ry = d.y - a.y;
    const float sx = b.x - c.x;
    const float sy = b.y - c.y;
    const float wx = c.x - a.x;
    const float wy = c.y - a.y;
    const float e = Cross(sx, sy, rx, ry);  // r.y * s.x - s.y * r.x
    const float l = Cross(rx, ry, wx, wy);
    const float m = Cross(sx, sy, wx, wy);
    if (std::fabs(e) <= kSegmentTolerance) {
        const bool sameLine = std::fabs(l) <= kSegmentTolerance || std::fabs(m) <= kSegmentTolerance;
        return sameLine ? kIntersectState_Collinear : kIntersectState_Parallel;
    }
    // u runs along the second segment, t along the first.
    const float u = l / e;
    const float t = m / e;
    constexpr double kEnd = 0.9999999999;
    // Start points count and end points do not, so a crossing at a shared corner is reported only
    // for the edge that starts there: u = 1 at b fails, u = 0 at c passes.
    if (!(u >= -kSegmentTolerance && u < kEnd && t >= -kSegmentTolerance && t < kEnd)) {
        return kIntersectState_None;
    }
    // Swapping c and b flips this sign, so only one direction of crossing passes: a = (0, 0), d =
    // (2, 0), c = (1, 1), b = (1, -1) gives 2 and counts, while with c and b swapped it gives -2.
    if (!(Cross(c.x - d.x, c.y - d.y, b.x - d.x, b.y - d.y) >= -kSegmentTolerance)) {
        return kIntersectState_None;
    }
    if (crossing) {
        // A crossing at the second segment's start snaps to c and leaves awayFromSecondStart
        // false, so Intersect adds no point for it.
        if (std::fabs(u) <= kSegmentTolerance) {
            crossing->x = c.x;
            crossing->y = c.y;
            crossing->secondStartWeight = 1.0f;
        } else {
            // The weights are the starts' shares: u = 0.25 puts the point a quarter of the way
            // from c to b, with c weighted 0.75; firstStartWeight is a's share in the same way.
            crossing->x = c.x + u * sx;
            crossing->y = c.y + u * sy;
            crossing->secondStartWeight = 1.0f - u;
            crossing->awayFromSecondStart = true;
        }
        crossing->firstStartWeight = 1.0f - t;
    }
    return kIntersectState_Intersecting;
}

// For the unit square's corners 0, 1 and 2 this is Cross(1, 0, 1, 1) = 1, the sign IsConvex
// accepts.
float Orientation(const Point_t<float>& a, const Point_t<float>& b, const Point_t<float>& c) {
    return Cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
}

void Intersect(const PolygonF& clip, const Quad& shape, PolygonF& result, PointMembers pointMembers) {
    KXVector<VertexPoint>& resultPolygon = result.EditPoints();
    KX2_ASSERT(Math::GetClipState(clip, shape) == kClipState_ClipsParts, "");
    KX2_ASSERT(!clip.IsEmpty(), "");
    KX2_ASSERT(!shape.IsEmpty(), "");
    KX2_ASSERT(!clip.IsRectangle() || !shape.IsRectangle(), "");
    KX2_ASSERT(resultPolygon.empty(), "");
    if (!clip.IsConvex() || !shape.IsConvex()) {
        KX2_ERROR("We do not handle non-convex polygons yet.");
    }
    KX2_ASSERT(Math::GetIntersectState(clip.GetPoints(), shape) == kIntersectState_Intersecting, "");
    KX2_ASSERT(Math::GetClipState(clip, shape) == kClipState_ClipsParts, "");

    const KXVector<VertexPoint>& clipPoints = clip.GetPoints();
    int clipIdx = -1;
    int sourceIdx = -1;
    // The walk starts at this first crossing, walking the shape edge it reported and scanning clip
    // edges for the next crossing.
    GetIntersectState(clipPoints, shape, &clipIdx, &sourceIdx);
    KX2_ASSERT(clipIdx >= 0, "");
    KX2_ASSERT(sourceIdx >= 0, "");
    if (clipIdx < 0 || sourceIdx < 0) {
        return;  // nothing to walk from
    }
    const int clipCount = clipPoints.size();
    const VertexPoint* clipVertices = clipPoints.begin();
    const int startClip = clipIdx;
    const int startSource = sourceIdx;
    const bool interpolate = pointMembers != kPointProp_None;
    bool alongShape = true;
    bool firstPass = true;

    for (int steps = 0;; ++steps) {
        // While a shape edge is walked every clip edge is tried, otherwise every quad edge; the
        // scanned outline's index advances after each miss.
        const int tests = alongShape ? clipCount : Quad::kCornerCount;
        bool crossed = false;
        for (int i = 0; i < tests; ++i) {
            const VertexPoint& clipStart = clipVertices[clipIdx % clipCount];
            const VertexPoint& clipEnd = clipVertices[(clipIdx + 1) % clipCount];
            const VertexPoint& shapeStart = shape.GetPoint(sourceIdx % Quad::kCornerCount);
            const VertexPoint& shapeEnd = shape.GetPoint((sourceIdx + 1) % Quad::kCornerCount);
            SegmentCrossing crossing;
            // The walked edge is always passed as the second segment, so the direction rule and
            // the skip for crossings at its start apply to the walked outline.
            const int intersectState =
                alongShape ? IntersectSegments(clipStart, clipEnd, shapeStart, shapeEnd, &crossing)
                           : IntersectSegments(shapeStart, shapeEnd, clipStart, clipEnd, &crossing);
            KX2_ASSERT(!firstPass || intersectState == kIntersectState_Intersecting, "");
            if (intersectState == kIntersectState_Intersecting) {
                const Point_t<float> at(crossing.x, crossing.y);
                // The crossing is checked against both ends so that the one closing the loop is
                // not added twice.
                const bool isNew = resultPolygon.empty() || (!SamePosition(at, resultPolygon.back()) &&
                                                             !SamePosition(at, resultPolygon.front()));
                if (crossing.awayFromSecondStart && isNew) {
                    VertexPoint& added = resultPolygon.push_back(VertexPoint(at.x, at.y));
                    if (interpolate) {
                        // Either way the weight is the shape edge start's share; e.g. a crossing
                        // 30% of the way along the shape edge gives 0.7.
                        const float weight =
                            alongShape ? crossing.secondStartWeight : crossing.firstStartWeight;
                        InterpolatePoint(added, shapeStart, shapeEnd, weight, pointMembers);
                    }
                }
                // The walk continues along the other outline from this crossing, and the break
                // restarts scanning with the roles swapped.
                alongShape = !alongShape;
                crossed = true;
                break;
            }
            if (alongShape) {
                ++clipIdx;
            } else {
                ++sourceIdx;
            }
        }
        if (!crossed) {
            // The walked edge ends inside the other polygon: its end is a vertex of the cut.
            VertexPoint vertex;
            if (alongShape) {
                ++sourceIdx;
                vertex = shape.GetPoint(sourceIdx % Quad::kCornerCount);
            } else {
                ++clipIdx;
                vertex = clipVertices[clipIdx % clipCount];
            }
            const bool isNew = resultPolygon.empty() ||
                               (!VertexPoint::IsEqual(kPointProp_All, vertex, resultPolygon.back()) &&
                                !VertexPoint::IsEqual(kPointProp_All, vertex, resultPolygon.front()));
            if (isNew) {
                VertexPoint& added = resultPolygon.push_back(vertex);
                // Clip vertices inside the quad take texture and color from the quad; quad corners
                // keep their own.
                if (!alongShape && interpolate) {
                    InterpolateInQuad(shape, added, pointMembers);
                }
            }
        }
        if (!firstPass) {
            // The indices grow without wrapping, so from the second step on, a whole number of
            // laps since the start edge closes the polygon.
            const bool backAtStart = alongShape ? (sourceIdx - startSource) % Quad::kCornerCount == 0
                                                : (clipIdx - startClip) % clipCount == 0;
            if (backAtStart) {
                break;
            }
        }
        firstPass = false;
        KX2_ASSERT(sourceIdx < 1000, "");
        KX2_ASSERT(clipIdx < 1000, "");
        // Crossings found without advancing could alternate forever on
        // degenerate input, so the steps are bounded as well.
        KX2_ASSERT(steps < kWalkStepLimit, "The clip walk made no progress");
        if (sourceIdx >= kWalkCounterLimit || clipIdx >= kWalkCounterLimit ||
            steps >= kWalkStepLimit) {
            break;
        }
    }
}

void IntersectRectangles(Quad& result, const RectF& clip, const Quad& shape,
                         PointMembers pointMembers) {
    // The result may be the shape itself.
    const Quad source = shape;
    const RectF& bounds = source.GetBounds();
    const float minX = std::min(clip.x, clip.x + clip.w);
    const float maxX = std::max(clip.x, clip.x + clip.w);
    const float minY = std::min(clip.y, clip.y + clip.h);
    const float maxY = std::max(clip.y, clip.y + clip.h);
    struct Corner {
        float x, y;
        int alongX, alongY;
        bool flipX, flipY;
    };
    // Each clip corner is paired with the source corner in the same SetRect position, with that
    // corner's neighbours along x and y, and with flips for the axes where inward means
    // decreasing.
    const Corner corners[Quad::kCornerCount] = {
        {minX, minY, 1, 3, false, false},
        {maxX, minY, 0, 2, true, false},
        {maxX, maxY, 3, 1, true, true},
        {minX, maxY, 2, 0, false, true},
    };
    // On each axis, the clip corner is kept where it lies inward of the source corner and replaced
    // by the source's value otherwise: source (0, 0, 10, 10) and clip (2, -5, 20, 20) give corner
    // 0 at (2, 0), blended 0.8 from corner 0 and 0.2 from corner 1.
    for (int i = 0; i < Quad::kCornerCount; ++i) {
        const Corner& c = corners[i];
        InterpolateRectanglePoint(source.GetPoint(i), Point_t<float>(c.x, c.y),
                                  source.GetPoint(c.alongX), source.GetPoint(c.alongY), bounds.w,
                                  bounds.h, c.flipX, c.flipY, pointMembers, result.EditPoint(i));
    }
    result.SetDirty();
}

void InterpolateRectanglePoint(const VertexPoint& origin, const Point_t<float>& point,
                               const VertexPoint& alongX, const VertexPoint& alongY, float width,
                               float height, bool flipX, bool flipY, PointMembers pointMembers,
                               VertexPoint& out) {
    KX2_ASSERT(pointMembers.IsSet(kPointProp_Color) == pointMembers.IsSet(kPointProp_Alpha), "");
    KX2_ASSERT(pointMembers != kPointProp_None, "");
    // Both measure inwards from the origin; a zero size moves nothing.
    float l = width != 0.0f ? (point.x - origin.x) / width : 0.0f;
    float m = height != 0.0f ? (point.y - origin.y) / height : 0.0f;
    if (flipX) {
        l = -l;
    }
    if (flipY) {
        m = -m;
    }
    // Inward on both axes: l 0.2 and m 0.3 weight origin, alongX and alongY by 0.5, 0.2 and 0.3.
    if (l > 0.0f && m > 0.0f) {
        out.x = point.x;
        out.y = point.y;
        Blend(Barycentric{1.0f - l - m, l, m}, out, origin, alongX, alongY, pointMembers);
    } else if (l > 0.0f) {
        out.x = point.x;
        out.y = origin.y;
        Blend(Barycentric{1.0f - l, l, 0.0f}, out, origin, alongX, origin, pointMembers);
    } else if (m > 0.0f) {
        out.x = origin.x;
        out.y = point.y;
        Blend(Barycentric{1.0f - m, 0.0f, m}, out, origin, origin, alongY, pointMembers);
    } else {
        out.x = origin.x;
        out.y = origin.y;
        if (HasTexture(pointMembers)) {
            out.u = origin.u;
            out.v = origin.v;
        }
        if (HasColor(pointMembers)) {
            out.color = origin.color;
        }
    }
}

void InterpolatePoints(const Quad& shape, PointMembers pointMembers, PolygonF& polygon) {
    KX2_ASSERT(pointMembers != kPointProp_None, "");
    for (VertexPoint& point : polygon.EditPoints()) {
        InterpolateInQuad(shape, point, pointMembers);
    }
}

void InterpolatePoint(const Quad& shape, VertexPoint& point, PointMembers pointMembers) {
    KX2_ASSERT(pointMembers != kPointProp_None, "");
    InterpolateInQuad(shape, point, pointMembers);
}

void InterpolatePoint(const Barycentric& weights, VertexPoint& out, const VertexPoint& a,
                      const VertexPoint& b, const VertexPoint& c, PointMembers pointMembers) {
    KX2_ASSERT(pointMembers != kPointProp_None, "");
    KX2_ASSERT(pointMembers.IsSet(kPointProp_Color) == pointMembers.IsSet(kPointProp_Alpha), "");
    Blend(weights, out, a, b, c, pointMembers);
}

void InterpolatePoint(VertexPoint& out, const VertexPoint& a, const VertexPoint& b, float frac,
                      PointMembers pointMembers) {
    KX2_ASSERT(Math::ScalarGreaterEqual0(frac), "");
    KX2_ASSERT(Math::ScalarLessEqual(frac, 1.0f), "");
    KX2_ASSERT(pointMembers != kPointProp_None, "");
    KX2_ASSERT(pointMembers.IsSet(kPointProp_Color) == pointMembers.IsSet(kPointProp_Alpha), "");
    // frac is a's share: 1 returns a's members and 0 returns b's; c repeats a with zero weight.
    Blend(Barycentric{frac, 1.0f - frac, 0.0f}, out, a, b, a, pointMembers);
}

bool IsInTriangle(const Point_t<float>& p, const Point_t<float>& b, const Point_t<float>& a,
                  const Point_t<float>& c) {
    const float ax = a.x - p.x;
    const float ay = a.y - p.y;
    const float bx = b.x - p.x;
    const float by = b.y - p.y;
    const float cx = c.x - p.x;
    const float cy = c.y - p.y;
    // All three cross products being non-negative, within tolerance, means p is inside or on an
    // edge of a triangle whose a, b, c run in the quad's clockwise order; the parameters come as
    // p, b, a, c.
    return Cross(ax, ay, bx, by) >= -kSegmentTolerance &&
           Cross(bx, by, cx, cy) >= -kSegmentTolerance &&
           Cross(cx, cy, ax, ay) >= -kSegmentTolerance;
}

Barycentric GetBarycentric(const Point_t<float>& p, const Point_t<float>& a,
                           const Point_t<float>& b, const Point_t<float>& c) {
    Barycentric w;
    // wa and wb are area ratios, triangle b, c, p over b, c, a, and triangle c, a, p over c, a, b;
    // p = a gives wa = 1 and wb = 0, so wc = 0.
    w.wa = Cross(c.x - b.x, c.y - b.y, p.x - b.x, p.y - b.y) /
           Cross(c.x - b.x, c.y - b.y, a.x - b.x, a.y - b.y);
    w.wb = Cross(a.x - c.x, a.y - c.y, p.x - c.x, p.y - c.y) /
           Cross(a.x - c.x, a.y - c.y, b.x - c.x, b.y - c.y);
    w.wc = 1.0f - w.wa - w.wb;
    return w;
}

void SmoothenPolygon(const PolygonF& source, PolygonF& result, int startPoint, int endPoint,
                     int smoothFactor, bool flatEnds) {
    const KXVector<VertexPoint>& points = source.GetPoints();
    const int count = points.size();
    // The indices are clamped into the polygon; start equal to end makes the backward walk wrap a
    // full lap.
    startPoint = std::max(startPoint, 0);
    endPoint = std::min(endPoint, count - 1);
    KX2_ASSERT(startPoint <= endPoint, "");
    KX2_ASSERT(0 != smoothFactor, "");
    const bool closed = source.UseClosed();
    if (count == 0) {
        result.EditPoints().clear();
        result.SetClosed(closed);
        return;
    }
    // The backward walk stops at the start index, so both must be real indices.
    startPoint = std::min(startPoint, count - 1);
    endPoint = std::max(endPoint, 0);

    const VertexPoint* p = points.begin();
    KXVector<VertexPoint> reversed(0, 8);
    int g = endPoint;
    // Segments h to g are walked backward from endPoint until h reaches startPoint; neighbour
    // indices wrap around, also for open polygons.
    for (;;) {
        const int h = (g + count - 1) % count;
        const int hh = (h + count - 1) % count;
        const int gn = (g + 1) % count;
        const bool flatStart = flatEnds && h == startPoint;
        const bool flatEnd = flatEnds && g == endPoint;
        // The tangents are the chords across each end, hh to g at h and h to gn at g; flat ends
        // zero the tangent at startPoint or endPoint.
        const double th[2] = {flatStart ? 0.0 : double(p[g].x) - p[hh].x,
                              flatStart ? 0.0 : double(p[g].y) - p[hh].y};
        const double tg[2] = {flatEnd ? 0.0 : double(p[gn].x) - p[h].x,
                              flatEnd ? 0.0 : double(p[gn].y) - p[h].y};
        const double from[2] = {p[h].x, p[h].y};
        const double to[2] = {p[g].x, p[g].y};
        double a0[2], a1[2], a2[2], a3[2];
        for (int k = 0; k < 2; ++k) {
            a0[k] = from[k];
            a1[k] = th[k];
            // Cubic Hermite coefficients: the curve starts at from with slope th and reaches to
            // with slope tg at s = 1.
            a2[k] = 3.0 * to[k] - 3.0 * from[k] - 2.0 * th[k] - tg[k];
            a3[k] = 2.0 * from[k] - 2.0 * to[k] + th[k] + tg[k];
        }
        reversed.push_back(p[g]);
        // Samples go in falling s, so after the final reversal each segment runs from h to g;
        // smoothFactor 3 adds s = 2/3 and 1/3, giving three points per segment counting g.
        for (int i = smoothFactor - 1; i >= 1; --i) {
            const double s = double(i) / smoothFactor;
            const double x = ((a3[0] * s + a2[0]) * s + a1[0]) * s + a0[0];
            const double y = ((a3[1] * s + a2[1]) * s + a1[1]) * s + a0[1];
            reversed.push_back(VertexPoint(static_cast<float>(x), static_cast<float>(y)));
        }
        if (h == startPoint) {
            break;
        }
        g = h;
    }
    // The loop only pushes segment ends, so startPoint is added last, and the list is then put in
    // forward order.
    reversed.push_back(p[startPoint]);
    reversed.reverse(reversed.begin(), reversed.end());
    result.EditPoints() = reversed;
    result.SetClosed(closed);
}

void OffsetOutlineCorners(Quad& quad) {
    Point_t<float> incoming = Direction(quad.GetPoint(0), quad.GetPoint(1));
    // Edges pointing left or straight down move both their corners one unit along the normal: the
    // rectangle (0, 0)-(10, 10) becomes (0, 0), (9, 0), (9, 9), (0, 9).
    const int order[Quad::kCornerCount] = {1, 2, 3, 0};
    for (int corner : order) {
        VertexPoint& point = quad.EditPoint(corner);
        const Point_t<float> original(point.x, point.y);
        const Point_t<float> outgoing =
            Direction(original, quad.GetPoint((corner + 1) % Quad::kCornerCount));
        if (Shifts(incoming)) {
            ShiftByNormal(point, incoming);
        }
        if (Shifts(outgoing)) {
            ShiftByNormal(point, outgoing);
        }
        incoming = outgoing;
    }
    quad.SetDirty();
}

void SetLength(Point_t<float>& vector, float length) {
    // k is the current length over the target: (3, 4) with length 1 gives k = 5 and (0.6, 0.8); a
    // zero vector or a NaN ratio yields (0, 0).
    const float k = std::sqrt(vector.x * vector.x + vector.y * vector.y) / length;
    if (k != 0.0f && !std::isnan(k)) {
        vector.x /= k;
        vector.y /= k;
    } else {
        vector = Point_t<float>();
    }
}

}  // namespace Math
}  // namespace KX2
