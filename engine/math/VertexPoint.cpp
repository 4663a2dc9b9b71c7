/*
 * Compares two vertices only on the members the mask selects, returning false at the first
 * selected member that differs.
 */
#include "engine/math/VertexPoint.h"

#include "engine/math/GameMath.h"

namespace KX2 {

bool VertexPoint::IsEqual(PointMembers pointMembers, const VertexPoint& a, const VertexPoint& b) {
    if (pointMembers.IsSet(kPointProp_X) && Math::IsDifferent(a.x, b.x)) {
        return false;
    }
    if (pointMembers.IsSet(kPointProp_Y) && Math::IsDifferent(a.y, b.y)) {
        return false;
    }
    if (pointMembers.IsSet(kPointProp_U) && Math::IsDifferent(a.u, b.u)) {
        return false;
    }
    if (pointMembers.IsSet(kPointProp_V) && Math::IsDifferent(a.v, b.v)) {
        return false;
    }
    if (pointMembers.IsSet(kPointProp_Color) && a.color != b.color) {
        return false;
    }
    // The alpha flag alone compares just the alpha channel: with a mask of kPointProp_Alpha, two
    // vertices that differ only in red count as equal.
    return !pointMembers.IsSet(kPointProp_Alpha) || a.color.a == b.color.a;
}

}  // namespace KX2
