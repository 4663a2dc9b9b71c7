/*
 * Fills a rectangle from a script table, taking named keys before array elements 1 to 4; a
 * non-table leaves the rectangle unchanged.
 */
#include "engine/graphics/LoadRect.h"

#include "engine/script/LuaVar.h"

namespace KX2 {

void LoadRect(RectF& rect, const LuaVar& desc) {
    if (!desc.IsTable()) {
        return;
    }
    if (!desc.QueryKey("x", rect.x)) {
        desc.QueryKey(1, rect.x);
    }
    if (!desc.QueryKey("y", rect.y)) {
        desc.QueryKey(2, rect.y);
    }
    if (!desc.QueryKey("w|width", rect.w)) {
        desc.QueryKey(3, rect.w);
    }
    if (!desc.QueryKey("h|height", rect.h)) {
        desc.QueryKey(4, rect.h);
    }
    // Edge keys are applied after position and size, so they work on the values already read.
    desc.QueryKey("minx", &rect, &RectF::SetMinX);
    desc.QueryKey("miny", &rect, &RectF::SetMinY);
    desc.QueryKey("maxx", &rect, &RectF::SetMaxX);
    desc.QueryKey("maxy", &rect, &RectF::SetMaxY);
}

}  // namespace KX2
