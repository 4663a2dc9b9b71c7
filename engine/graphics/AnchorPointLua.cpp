/*
 * Reads an anchor point from a Lua value and writes one back. Load accepts a table with both
 * coordinates as a custom point, a name string, a type number, or a table with a "type" name;
 * anything it cannot use keeps the default point. Save writes the bare name for a named point that
 * rounds down, and a table otherwise.
 */
#include <cmath>

#include "engine/graphics/AnchorPoint.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// A key, else the array element.
bool QueryCoordinate(const LuaVar& desc, const char* key, int index, float& out) {
    // The key wins over the array slot, so {x = 3, 5} reads 3.
    return desc.QueryKey(key, out) || desc.QueryKey(index, out);
}

}  // namespace

AnchorPoint AnchorPoint::Load(const LuaVar& desc) {
    AnchorPoint point;
    const bool isTable = desc.IsTable();
    float x = 0.0f;
    float y = 0.0f;
    // Both coordinates are needed; a table with only one falls through to the "type" lookup below.
    if (isTable && QueryCoordinate(desc, "x", 1, x) && QueryCoordinate(desc, "y", 2, y)) {
        point = AnchorPoint(kAnchorPoint_Custom, x, y);
    } else if (desc.IsString()) {
        const int index = desc.GetStringIndex(s_Names);
        if (index >= 0) point.type = index;
    } else if (desc.IsNumber()) {
        // Numbers beyond the custom type would name no place at all.
        const double number = std::trunc(static_cast<double>(desc));
        // Truncation maps 2.7 to 2 and -0.5 to -0, which passes the lower bound as type 0.
        if (number >= 0.0 && number <= kAnchorPoint_Custom) point.type = static_cast<int32_t>(number);
    } else if (isTable) {
        const int index = desc.QueryKeyIndex("type", s_Names);
        if (index >= 0) point.type = index;
    }
    // Only tables carry the flag; strings and numbers keep its default.
    if (isTable) desc.QueryKey("rounddown|roundDown", point.roundDown);
    return point;
}

void AnchorPoint::Save(LuaVar& desc, const AnchorPoint& point) {
    // Custom and out-of-range types are written as coordinates.
    const bool named = point.type >= kAnchorPoint_TopLeft && point.type < kAnchorPoint_Custom;
    if (named && point.roundDown) {
        desc = desc.MakeValue(s_Names[point.type]);
        return;
    }
    // An existing table is reused, so keys already in it stay.
    if (!desc.IsTable()) desc = desc.CreateTable();
    if (named) {
        desc["type"] = s_Names[point.type];
    } else {
        desc["x"] = point.x;
        desc["y"] = point.y;
    }
    if (!point.roundDown) desc["roundDown"] = false;
}

}  // namespace KX2
