/*
 * Two description readers: one turns a property into the index of a listed name, the other copies
 * only the colour channels from a Lua value.
 */
#include "engine/sprite/WidgetDescriptions.h"

#include "engine/core/Assert.h"
#include "engine/graphics/Color.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

int32_t ReadStyle(const PropertyNode& node, const char* id, const char* const* names) {
    const int32_t res = node.GetEnum(id, names, -1);
    KX2_ASSERT(res >= 0, "");
    return res;
}

void ReadColorRGB(const LuaVar& desc, const char* key, Color& color) {
    const LuaVar value = desc.QueryVar(key);
    if (!value.IsNumber() && !value.IsTable()) return;
    Color read;
    read.Load(value);
    color.r = read.r;
    color.g = read.g;
    color.b = read.b;
    // The channels are written directly, so the change is flagged by hand.
    color.SetChanged();
}

}  // namespace KX2
