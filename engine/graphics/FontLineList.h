#pragma once

#include "engine/core/KXVector.h"
#include "engine/core/UTF8String.h"
#include "engine/graphics/Color.h"

namespace KX2 {

// One laid-out line of text, placed relative to the drawing context.
struct FontLine {
    UTF8String m_Text;
    float m_Width = 0.0f;
    float m_X = 0.0f;
    float m_Y = 0.0f;
};

// Laid-out text as a font draws it: slot i of the colours overrides the
// colour of font layer i (red, green and blue only).
struct FontLineList {
    KXVector<FontLine> m_Lines;
    KXVector<Color> m_Colors;
    float m_CharSpacing = 0.0f;
};

}  // namespace KX2
