/*
 * Implements the polygon with lazily refreshed caches: bounds, rectangle and convexity are each
 * recomputed on the first query after their dirty flag is set. The flags are mutable, so const
 * queries can refresh them. Code that changes vertices must raise the flags, either through
 * EditPoints and SetDirty or through the mutators here, which set only the flags their change can
 * affect. Contains relies on the convex, clockwise form that Transform keeps by reversing the
 * winding when a mapping mirrors the polygon.
 */
#include "engine/math/Polygon.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Assert.h"
#include "engine/math/GameMath.h"
#include "engine/math/Quad.h"

namespace KX2 {

PolygonF::PolygonF() : m_Points(0, 8) {}

PolygonF::PolygonF(const Quad& quad)
    : m_Points(0, Quad::kCornerCount),
      m_BoundsDirty(true),
      m_RectangleDirty(true),
      m_ConvexDirty(true) {
    // This stays false only while the convex flag is dirty; the first IsConvex call decides the
    // real value.
    m_IsConvex = false;
    for (int i = 0; i < Quad::kCornerCount; ++i) {
        m_Points.push_back(quad.GetPoint(i));
    }
}

// The flags are raised before the reference is returned; edits made through it after a later query
// are not seen unless SetDirty runs again.
KXVector<VertexPoint>& PolygonF::EditPoints() {
    SetDirty();
    return m_Points;
}

void PolygonF::SetDirty() {
    m_BoundsDirty = true;
    m_RectangleDirty = true;
    m_ConvexDirty = true;
}

int32_t PolygonF::GetIdx(int32_t idx) const {
    KX2_ASSERT(idx >= 0, "");
    KX2_ASSERT(m_Points.size() > 0, "");
    const int32_t count = m_Points.size();
    if (count <= 0) {
        return 0;
    }
    // Example: with 4 vertices, index 5 wraps to 1.
    return Math::Mod(idx, count);
}

int32_t PolygonF::GetEdgeCount() const {
    const int32_t count = m_Points.size();
    // An open polyline lacks the closing edge, so n vertices give n - 1 edges; when closed, GetIdx
    // wraps the last edge back to vertex 0.
    return m_Closed ? count : std::max(count - 1, 0);
}

float PolygonF::GetLength() const {
    float length = 0.0f;
    const int32_t edges = GetEdgeCount();
    for (int32_t i = 0; i < edges; ++i) {
        const VertexPoint& a = m_Points[i];
        const VertexPoint& b = m_Points[GetIdx(i + 1)];
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float squared = dx * dx + dy * dy;
        length += std::sqrt(squared);
    }
    return length;
}

const RectF& PolygonF::GetBounds() const {
    if (m_BoundsDirty) {
        m_Bounds = m_Points.empty() ? RectF() : Math::BoundsOf(m_Points.begin(), m_Points.end());
        m_BoundsDirty = false;
    }
    return m_Bounds;
}

bool PolygonF::IsRectangle() const {
    if (m_RectangleDirty) {
        const VertexPoint* p = m_Points.begin();
        m_IsRectangle = m_Points.size() == 4 && Math::IsAxisAlignedRectangle(p[0], p[1], p[2], p[3]);
        m_RectangleDirty = false;
    }
    return m_IsRectangle;
}

bool PolygonF::IsConvex() const {
    if (m_ConvexDirty) {
        const int32_t count = m_Points.size();
        const VertexPoint* points = m_Points.begin();
        m_IsConvex = true;
        // Each consecutive triple needs a non-negative cross of p-r and q-r; for the screen square
        // (0,0), (1,0), (1,1), (0,1) the first triple gives 1. A polygon with fewer than 3
        // vertices stays convex.
        for (int32_t i = 0; count > 2 && i < count && m_IsConvex; ++i) {
            const VertexPoint& p = points[i];
            const VertexPoint& q = points[(i + 1) % count];
            const VertexPoint& r = points[(i + 2) % count];
            m_IsConvex = Math::Cross(p.x - r.x, p.y - r.y, q.x - r.x, q.y - r.y) >= 0.0f;
        }
        m_ConvexDirty = false;
    }
    return m_IsConvex;
}

void PolygonF::SetRect(const RectF& rect) {
    m_Bounds = rect;
    MakeRectangle();
}

void PolygonF::MakeRectangle() {
    if (m_Points.size() != 4) {
        m_Points.resize(4);
    }
    // Taking min and max turns a negative width or height into the same corners: x = 10 and w = -4
    // give left 6 and right 10.
    const float left = std::min(m_Bounds.x, m_Bounds.x + m_Bounds.w);
    const float right = std::max(m_Bounds.x, m_Bounds.x + m_Bounds.w);
    const float top = std::min(m_Bounds.y, m_Bounds.y + m_Bounds.h);
    const float bottom = std::max(m_Bounds.y, m_Bounds.y + m_Bounds.h);
    // The corners run clockwise on the screen from the top left, with u and v spanning 0 to 1.
    const float corners[4][4] = {
        {left, top, 0.0f, 0.0f},
        {right, top, 1.0f, 0.0f},
        {right, bottom, 1.0f, 1.0f},
        {left, bottom, 0.0f, 1.0f},
    };
    VertexPoint* points = m_Points.begin();
    for (int i = 0; i < 4; ++i) {
        points[i].x = corners[i][0];
        points[i].y = corners[i][1];
        points[i].u = corners[i][2];
        points[i].v = corners[i][3];
    }
    m_IsRectangle = true;
    m_IsConvex = true;
    m_BoundsDirty = false;
    m_RectangleDirty = false;
    m_ConvexDirty = false;
}

bool PolygonF::ReverseWinding() {
    // Bounds do not depend on vertex order, so only the shape flags are dirtied.
    m_Points.reverse(m_Points.begin(), m_Points.end());
    m_ConvexDirty = true;
    m_RectangleDirty = true;
    return true;
}

void PolygonF::Transform(const Matrix3x3& matrix) {
    const bool wasConvex = IsConvex();
    for (VertexPoint& point : m_Points) {
        matrix.MapPoint(point.x, point.y);
    }
    m_ConvexDirty = true;
    // A mirroring matrix turns a clockwise polygon counter-clockwise, which the convexity test
    // reads as non-convex; reversing the order restores the winding.
    if (wasConvex && !IsConvex()) {
        ReverseWinding();
        KX2_ASSERT(IsConvex(), "");
    }
    m_BoundsDirty = true;
    m_RectangleDirty = true;
}

bool PolygonF::Contains(const Point_t<float>& point) const {
    KX2_ASSERT(IsConvex(), "This function doesn't support non-convex Polygons");
    KX2_ASSERT(UseClosed(), "Cannot perform this function on non-closed Polygons");
    if (!GetBounds().ContainsPoint(point.x, point.y)) {
        return false;
    }
    // For an axis-aligned rectangle, being inside the bounds means being inside the shape, so the
    // edge tests are skipped.
    if (IsRectangle()) {
        return true;
    }
    const int32_t count = m_Points.size();
    const VertexPoint* points = m_Points.begin();
    // Only Outside rejects, so a point on an edge within the tolerance counts as inside.
    for (int32_t i = 0; i < count; ++i) {
        if (Math::GetEdgeSide(point, points[i], points[(i + 1) % count]) ==
            Math::kEdgeSide_Outside) {
            return false;
        }
    }
    return true;
}

}  // namespace KX2
