#pragma once

#include <cstdint>

namespace KX2 {

class Color;
class LuaVar;
class PropertyNode;

// Readers shared by the widgets' descriptions.

// A listed name of a property; anything else is reported and read as -1.
int32_t ReadStyle(const PropertyNode& node, const char* id, const char* const* names);
// Red, green and blue of a colour described over opaque white (a number or
// a table); the alpha stays. Nothing for another value.
void ReadColorRGB(const LuaVar& desc, const char* key, Color& color);

}  // namespace KX2
