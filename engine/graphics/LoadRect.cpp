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
    float edge = 0.0f;
    if (desc.QueryKey("minx", edge)) {
        rect.SetMinX(edge);
    }
    if (desc.QueryKey("miny", edge)) {
        rect.SetMinY(edge);
    }
    if (desc.QueryKey("maxx", edge)) {
        rect.SetMaxX(edge);
    }
    if (desc.QueryKey("maxy", edge)) {
        rect.SetMaxY(edge);
    }
}

}  // namespace KX2
