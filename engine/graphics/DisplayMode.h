#pragma once

#include <cstdint>

#include "engine/core/KXVector.h"

namespace KX2 {

// A full-screen display mode as the Direct3D renderer compares them: size,
// surface format (-1: any), orientation, adapter (-1: none) and aspect class
// (0 up to 3:2, 1 up to 1.65, 2 up to 1.9, 255 wider or without a size).
struct DisplayMode {
    DisplayMode() = default;
    DisplayMode(int32_t width, int32_t height, int32_t format, int32_t adapter);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Format = -1;
    bool m_IsPortrait = false;
    int32_t m_Adapter = -1;
    int32_t m_AspectClass = 255;
};

class DisplayModeVector : public KXVector<DisplayMode> {
public:
    // Appends unless a mode of the same size and format is listed; the
    // adapter is not compared.
    void AddUnique(int32_t width, int32_t height, int32_t format, int32_t adapter);
};

}  // namespace KX2
