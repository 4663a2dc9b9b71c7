#pragma once

#include "engine/graphics/Color.h"
#include "engine/math/Matrix3x3.h"
#include "engine/math/Point.h"
#include "engine/math/RectF.h"
#include "engine/math/VertexPoint.h"

namespace KX2 {

class LuaVar;

// Four corners, clockwise on the screen (top-left, top-right, bottom-right,
// bottom-left for a rectangle), with cached bounds, rectangle and convexity facts.
class Quad {
public:
    static constexpr int kCornerCount = 4;

    // Default corners, bounds (0, 0, 0, 0), not a rectangle, convex, caches clean.
    Quad() = default;
    // Corners from the rectangle; the bounds keep it as given, also with negative sizes.
    explicit Quad(const RectF& rect);

    // A rectangle description, then elements 1 to 4 as corner descriptions.
    static Quad Load(const LuaVar& desc);

    const VertexPoint& GetPoint(int idx) const;
    // For code that moves corners itself: marks every cache dirty.
    VertexPoint& EditPoint(int idx);
    // Bounds, rectangle and convexity must be recomputed.
    void SetDirty();

    // Sets the corners from the stored bounds.
    void SetRect();
    void SetRect(const RectF& rect);
    void Reset();

    void SetColor(const Color& color);
    // Channel by channel; nothing for exactly opaque white.
    void MultiplyColor(const Color& color);

    // Moves the corners and valid bounds; the other facts stay.
    void Translate(float dx, float dy);
    // True when the quad was convex and stays so without reordering; a
    // mirroring matrix swaps corners 1 and 3 to keep the clockwise order.
    bool Transform(const Matrix3x3& matrix);
    void SetTextureRect(const RectF& rect, bool flipHorizontal, bool flipVertical);

    const RectF& GetBounds() const;
    bool IsRectangle() const;
    bool IsConvex() const;
    bool IsEmpty() const;

    // Valid bounds are half-open; a point on an edge of a rotated quad is inside.
    bool Contains(const Point_t<float>& point) const;

    // Swaps corners 1 and 3. Returns false.
    bool ReverseWinding();

private:
    VertexPoint m_Points[kCornerCount];
    mutable RectF m_Bounds;
    mutable bool m_IsRectangle = false;
    mutable bool m_IsConvex = true;
    mutable bool m_BoundsDirty = false;
    mutable bool m_RectangleDirty = false;
    mutable bool m_ConvexDirty = false;
};

}  // namespace KX2
