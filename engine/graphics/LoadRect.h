#pragma once

#include "engine/math/RectF.h"

namespace KX2 {

class LuaVar;

// "x", "y", "w|width", "h|height" or elements 1 to 4, then the edges "minx",
// "miny", "maxx", "maxy"; the rectangle keeps whatever is not given.
void LoadRect(RectF& rect, const LuaVar& desc);

}  // namespace KX2
