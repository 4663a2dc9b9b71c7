/*
 * Holds four corners with position, texture coordinates and color, and caches three derived facts
 * behind dirty flags: the bounds, whether the corners form an axis-aligned rectangle, and whether
 * they pass the convexity test. Members that move corners raise the flags, and the const getters
 * recompute and clear them through mutable members. SetRect rebuilds every corner from the stored
 * bounds and marks all facts as known. Transform relies on the clockwise order the convexity test
 * expects, and reverses the winding when a mapped convex quad fails that test.
 */
#include "engine/math/Quad.h"

#include <algorithm>
#include <utility>

#include "engine/core/Assert.h"
#include "engine/math/GameMath.h"

namespace KX2 {

namespace {

// The mask after the assertion keeps the index within the array; this works because the corner
// count is a power of two, e.g. 5 reads corner 1.
int CheckedCorner(int idx) {
    KX2_ASSERT(idx >= 0 && idx < Quad::kCornerCount, "");
    return idx & (Quad::kCornerCount - 1);
}

bool IsWhite(const Color& c) {
    return c.a == 1.0f && c.r == 1.0f && c.g == 1.0f && c.b == 1.0f;
}

// A clean fact that was true becomes clean and false; anything else dirty.
void InvalidateAfterReorder(bool& fact, bool& dirty) {
    if (!dirty && fact) {
        fact = false;
    } else {
        dirty = true;
    }
}

}  // namespace

Quad::Quad(const RectF& rect) : m_Bounds(rect) {
    SetRect();
}

const VertexPoint& Quad::GetPoint(int idx) const {
    return m_Points[CheckedCorner(idx)];
}

VertexPoint& Quad::EditPoint(int idx) {
    SetDirty();
    return m_Points[CheckedCorner(idx)];
}

void Quad::SetDirty() {
    m_BoundsDirty = true;
    m_RectangleDirty = true;
    m_ConvexDirty = true;
}

void Quad::SetRect() {
    // Negative sizes are normalised here: bounds (10, 0, -4, 2) give left 6 and right 10, while
    // m_Bounds keeps the -4.
    const float left = std::min(m_Bounds.x, m_Bounds.x + m_Bounds.w);
    const float right = std::max(m_Bounds.x, m_Bounds.x + m_Bounds.w);
    const float top = std::min(m_Bounds.y, m_Bounds.y + m_Bounds.h);
    const float bottom = std::max(m_Bounds.y, m_Bounds.y + m_Bounds.h);
    // The corners go in clockwise screen order, as IsConvex requires, and their texture
    // coordinates span the unit square.
    const float corners[kCornerCount][4] = {
        {left, top, 0.0f, 0.0f},
        {right, top, 1.0f, 0.0f},
        {right, bottom, 1.0f, 1.0f},
        {left, bottom, 0.0f, 1.0f},
    };
    for (int i = 0; i < kCornerCount; ++i) {
        m_Points[i].x = corners[i][0];
        m_Points[i].y = corners[i][1];
        m_Points[i].u = corners[i][2];
        m_Points[i].v = corners[i][3];
    }
    m_IsRectangle = true;
    m_IsConvex = true;
    m_BoundsDirty = false;
    m_RectangleDirty = false;
    m_ConvexDirty = false;
}

void Quad::SetRect(const RectF& rect) {
    m_Bounds = rect;
    SetRect();
}

void Quad::Reset() {
    for (VertexPoint& point : m_Points) {
        point = VertexPoint();
    }
    m_Bounds = RectF();
    m_IsRectangle = true;
    m_IsConvex = true;
    m_BoundsDirty = false;
    m_RectangleDirty = false;
    m_ConvexDirty = false;
}

void Quad::SetColor(const Color& color) {
    for (VertexPoint& point : m_Points) {
        point.color = color;
    }
}

void Quad::MultiplyColor(const Color& color) {
    if (IsWhite(color)) {
        return;
    }
    for (VertexPoint& point : m_Points) {
        point.color.a *= color.a;
        point.color.r *= color.r;
        point.color.g *= color.g;
        point.color.b *= color.b;
        point.color.SetChanged();
    }
}

void Quad::Translate(float dx, float dy) {
    for (VertexPoint& point : m_Points) {
        point.x += dx;
        point.y += dy;
    }
    // Only valid bounds are shifted, since dirty ones are rebuilt from the moved corners; a shift
    // changes neither the rectangle fact nor the convexity fact.
    if (!m_BoundsDirty) {
        m_Bounds.x += dx;
        m_Bounds.y += dy;
    }
}

bool Quad::Transform(const Matrix3x3& matrix) {
    const bool wasConvex = IsConvex();
    for (VertexPoint& point : m_Points) {
        matrix.MapPoint(point.x, point.y);
    }
    m_ConvexDirty = true;
    bool keptOrder = wasConvex;
    // When a convex quad fails the test after mapping, corners 1 and 3 are swapped. ReverseWinding
    // then marks convexity dirty, because the reorder rule only turns a clean true into false, so
    // the next IsConvex recomputes it.
    if (wasConvex && !IsConvex()) {
        ReverseWinding();
        keptOrder = false;
    }
    m_BoundsDirty = true;
    m_RectangleDirty = true;
    return keptOrder;
}

void Quad::SetTextureRect(const RectF& rect, bool flipHorizontal, bool flipVertical) {
    for (VertexPoint& point : m_Points) {
        if (flipHorizontal) {
            // Flips act on the current coordinates before they are mapped into rect, so the
            // corners are expected to hold 0..1 values; u 0 with a horizontal flip and rect x 0.5,
            // w 0.25 becomes 0.75.
            point.u = 1.0f - point.u;
        }
        if (flipVertical) {
            point.v = 1.0f - point.v;
        }
        point.u = rect.x + rect.w * point.u;
        point.v = rect.y + rect.h * point.v;
    }
}

const RectF& Quad::GetBounds() const {
    if (m_BoundsDirty) {
        m_Bounds = Math::BoundsOf(m_Points, m_Points + kCornerCount);
        m_BoundsDirty = false;
    }
    return m_Bounds;
}

bool Quad::IsRectangle() const {
    if (m_RectangleDirty) {
        const VertexPoint* p = m_Points;
        m_IsRectangle = Math::IsAxisAlignedRectangle(p[0], p[1], p[2], p[3]);
        m_RectangleDirty = false;
    }
    return m_IsRectangle;
}

bool Quad::IsConvex() const {
    if (m_ConvexDirty) {
        m_IsConvex = true;
        // The loop stops at the first negative cross product. For the unit square, corner 0 gives
        // Cross(1, 1, 0, 1) = 1; a quad with all corners on one line gives zeros and passes.
        for (int i = 0; i < kCornerCount && m_IsConvex; ++i) {
            // cross(P[i+2] - P[i], P[i+3] - P[i]) >= 0 for every corner.
            const VertexPoint& origin = m_Points[i];
            const VertexPoint& first = m_Points[(i + 2) % kCornerCount];
            const VertexPoint& second = m_Points[(i + 3) % kCornerCount];
            m_IsConvex = Math::Cross(first.x - origin.x, first.y - origin.y, second.x - origin.x,
                                     second.y - origin.y) >= 0.0f;
        }
        m_ConvexDirty = false;
    }
    return m_IsConvex;
}

bool Quad::IsEmpty() const {
    const RectF& bounds = GetBounds();
    return bounds.w <= 0.0f || bounds.h <= 0.0f;
}

bool Quad::Contains(const Point_t<float>& point) const {
    if (!m_BoundsDirty && !m_Bounds.ContainsPoint(point.x, point.y)) {
        return false;
    }
    if (!m_RectangleDirty && m_IsRectangle) {
        return true;
    }
    for (int i = 0; i < kCornerCount; ++i) {
        if (Math::GetEdgeSide(point, m_Points[i], m_Points[(i + 1) % kCornerCount]) ==
            Math::kEdgeSide_Outside) {
            return false;
        }
    }
    return true;
}

bool Quad::ReverseWinding() {
    std::swap(m_Points[1], m_Points[3]);
    InvalidateAfterReorder(m_IsConvex, m_ConvexDirty);
    InvalidateAfterReorder(m_IsRectangle, m_RectangleDirty);
    return false;
}

}  // namespace KX2
