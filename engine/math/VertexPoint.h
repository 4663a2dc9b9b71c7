#pragma once

#include <cstdint>

#include "engine/graphics/Color.h"
#include "engine/math/Point.h"

namespace KX2 {

class LuaVar;

enum ePointProp : uint32_t {
    kPointProp_None = 0,
    kPointProp_X = 0x1,
    kPointProp_Y = 0x2,
    kPointProp_Color = 0x4,
    kPointProp_Alpha = 0x8,
    kPointProp_U = 0x10,
    kPointProp_V = 0x20,
    kPointProp_All = 0x3F,
};

// The vertex members an interpolation or comparison works on.
class PointMembers {
public:
    constexpr PointMembers(uint32_t bits = kPointProp_None) : m_Bits(bits) {}

    constexpr bool IsSet(uint32_t flag) const { return (m_Bits & flag) == flag; }
    constexpr uint32_t GetBits() const { return m_Bits; }

    friend constexpr bool operator==(PointMembers a, PointMembers b) { return a.m_Bits == b.m_Bits; }
    friend constexpr bool operator!=(PointMembers a, PointMembers b) { return a.m_Bits != b.m_Bits; }

private:
    uint32_t m_Bits;
};

// A vertex of a drawable shape: position, colour and texture coordinates.
class VertexPoint : public Point_t<float> {
public:
    Color color;
    float u = 0.0f;
    float v = 0.0f;

    VertexPoint() = default;
    VertexPoint(float px, float py) : Point_t<float>(px, py) {}
    VertexPoint(float px, float py, float pu, float pv) : Point_t<float>(px, py), u(pu), v(pv) {}

    // Keys "x", "y", "u", "v", "color", else elements 1 to 5; whatever the
    // description does not give is kept.
    void Load(const LuaVar& desc);

    // Positions and texture coordinates within the 0.001 tolerance, the colour
    // and alpha exactly; members outside the mask are ignored.
    static bool IsEqual(PointMembers pointMembers, const VertexPoint& a, const VertexPoint& b);
};

}  // namespace KX2
