/*
 * Fills a vertex from a Lua table, with named keys taking priority over positional elements.
 */
#include "engine/math/VertexPoint.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

void VertexPoint::Load(const LuaVar& desc) {
    if (!desc.IsTable()) {
        return;
    }
    const char* const keys[4] = {"x", "y", "u", "v"};
    float* members[4] = {&x, &y, &u, &v};
    for (int i = 0; i < 4; ++i) {
        if (!desc.QueryKey(keys[i], *members[i])) {
            // The element is read only when the named key gives nothing, so {3, 4} sets x to 3 and
            // y to 4.
            desc.QueryKey(i + 1, *members[i]);
        }
    }
    LuaVar colorDesc = desc.QueryVar("color");
    if (!colorDesc.IsNumber() && !colorDesc.IsTable()) {
        colorDesc = desc.QueryVar(5);
    }
    // The colour is loaded only when it is a number or a table.
    if (colorDesc.IsNumber() || colorDesc.IsTable()) {
        color.Load(colorDesc);
    }
}

}  // namespace KX2
