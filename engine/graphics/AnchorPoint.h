#pragma once

#include <cstdint>

namespace KX2 {

class LuaVar;

enum eAnchorPointType : int32_t {
    kAnchorPoint_TopLeft = 0,
    kAnchorPoint_Top = 1,
    kAnchorPoint_TopRight = 2,
    kAnchorPoint_Left = 3,
    kAnchorPoint_Center = 4,
    kAnchorPoint_Right = 5,
    kAnchorPoint_BottomLeft = 6,
    kAnchorPoint_Bottom = 7,
    kAnchorPoint_BottomRight = 8,
    kAnchorPoint_Custom = 9,
};

// A point of a drawable in its own pixels from its top-left corner: one of
// nine named places of its size, or a custom position.
class AnchorPoint {
public:
    // The names of types 0 to 8, in order, ended by a null entry.
    static const char* const s_Names[];

    int32_t type = kAnchorPoint_TopLeft;
    float x = 0.0f;
    float y = 0.0f;
    // Named positions are floored to whole pixels.
    bool roundDown = true;

    AnchorPoint() = default;
    AnchorPoint(int32_t pointType, float px, float py, bool round = true)
        : type(pointType), x(px), y(py), roundDown(round) {}

    // Places a named type on a drawable of that size; a custom point stays.
    void Update(float w, float h);

    // A name, a type number, {x, y} or {x = .., y = ..}, or {type = name};
    // "roundDown" as a boolean. The position of a named type is left at 0.
    static AnchorPoint Load(const LuaVar& desc);
    // A rounded named point becomes its name; anything else a table.
    static void Save(LuaVar& desc, const AnchorPoint& point);

    bool operator==(const AnchorPoint& o) const {
        return type == o.type && x == o.x && y == o.y && roundDown == o.roundDown;
    }
    bool operator!=(const AnchorPoint& o) const { return !(*this == o); }
};

}  // namespace KX2
