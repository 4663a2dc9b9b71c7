/*
 * Places a named anchor on a drawable by its size.
 */
#include "engine/graphics/AnchorPoint.h"

#include <cmath>

namespace KX2 {

const char* const AnchorPoint::s_Names[] = {"topleft", "top",        "topright", "left",        "center",
                                            "right",   "bottomleft", "bottom",   "bottomright", nullptr};

void AnchorPoint::Update(float w, float h) {
    // Column and row of the nine named places: 0, half, whole.
    static const float kFactors[3] = {0.0f, 0.5f, 1.0f};
    if (type < kAnchorPoint_TopLeft || type > kAnchorPoint_BottomRight) return;
    // Type 5 gives column 2 and row 1: on 100 by 51 that is (100, 25.5), floored to (100, 25).
    x = w * kFactors[type % 3];
    y = h * kFactors[type / 3];
    if (roundDown) {
        x = std::floor(x);
        y = std::floor(y);
    }
}

}  // namespace KX2
