#pragma once

#include <cstdint>

#include "engine/core/KXVector.h"
#include "engine/math/Matrix3x3.h"
#include "engine/math/Point.h"
#include "engine/math/RectF.h"
#include "engine/math/VertexPoint.h"

namespace KX2 {

class Quad;

// Any number of vertices, clockwise on the screen when convex, with cached
// bounds, rectangle and convexity facts. Clip regions and node outlines.
class PolygonF {
public:
    // No vertices (room for 8), closed, convex, not a rectangle, caches clean.
    PolygonF();
    // The quad's corners in order; every cache dirty.
    explicit PolygonF(const Quad& quad);
    PolygonF(const PolygonF&) = default;
    PolygonF& operator=(const PolygonF&) = default;
    ~PolygonF() = default;

    const KXVector<VertexPoint>& GetPoints() const { return m_Points; }
    // For code that changes the vertices itself: marks every cache dirty.
    KXVector<VertexPoint>& EditPoints();
    void SetDirty();

    bool UseClosed() const { return m_Closed; }
    void SetClosed(bool closed) { m_Closed = closed; }
    // Fewer than 3 vertices.
    bool IsEmpty() const { return m_Points.size() < 3; }

    // Wraps a non-negative index into the vertex list.
    int32_t GetIdx(int32_t idx) const;
    int32_t GetEdgeCount() const;
    float GetLength() const;

    const RectF& GetBounds() const;
    bool IsRectangle() const;
    // Every consecutive turn is clockwise or straight on the screen.
    bool IsConvex() const;

    void SetRect(const RectF& rect);
    // Four vertices from the stored bounds (resizing the list).
    void MakeRectangle();
    bool ReverseWinding();
    void Transform(const Matrix3x3& matrix);

    // For a convex, closed polygon (reported otherwise); edges count as inside.
    bool Contains(const Point_t<float>& point) const;

private:
    KXVector<VertexPoint> m_Points;
    mutable RectF m_Bounds;
    bool m_Closed = true;
    mutable bool m_IsRectangle = false;
    mutable bool m_IsConvex = true;
    mutable bool m_BoundsDirty = false;
    mutable bool m_RectangleDirty = false;
    mutable bool m_ConvexDirty = false;
};

}  // namespace KX2
