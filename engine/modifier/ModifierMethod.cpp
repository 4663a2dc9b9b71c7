/*
 * Fixes the two-argument MakeModifierMethodParam forms to one setter of GraphicsSettings each.
 */
#include "engine/modifier/ModifierMethod.h"

#include "engine/graphics/GraphicsSettings.h"

namespace KX2 {

template <>
ModifierPtr MakeModifierMethodParam<GraphicsSettings, unsigned int>(GraphicsSettings* settings, unsigned int argb) {
    // Explicit template arguments pick the three-argument overload, handing it SetColorARGB with
    // the packed colour.
    return MakeModifierMethodParam<GraphicsSettings, unsigned int>(settings, &GraphicsSettings::SetColorARGB, argb);
}

template <>
ModifierPtr MakeModifierMethodParam<GraphicsSettings, float>(GraphicsSettings* settings, float radians) {
    // The float form always means rotation, passed to SetRotation in radians.
    return MakeModifierMethodParam<GraphicsSettings, float>(settings, &GraphicsSettings::SetRotation, radians);
}

}  // namespace KX2
