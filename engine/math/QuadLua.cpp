/*
 * Reads the rectangle first, so corners not given as tables keep their SetRect position and
 * texture coordinates, then marks every fact dirty because loaded corners may break them.
 */
#include "engine/graphics/LoadRect.h"
#include "engine/math/Quad.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

Quad Quad::Load(const LuaVar& desc) {
    Quad quad;
    RectF rect;
    LoadRect(rect, desc);
    quad.SetRect(rect);
    if (desc.IsTable()) {
        for (int i = 0; i < kCornerCount; ++i) {
            const LuaVar corner = desc.QueryVar(i + 1);
            if (corner.IsTable()) {
                quad.m_Points[i].Load(corner);
            }
        }
    }
    quad.SetDirty();
    return quad;
}

}  // namespace KX2
