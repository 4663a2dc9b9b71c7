/*
 * Builds display modes with their orientation and aspect class, and keeps a list with no repeated
 * pairs of size and format.
 */
#include "engine/graphics/DisplayMode.h"

#include <algorithm>

namespace KX2 {

DisplayMode::DisplayMode(int32_t width, int32_t height, int32_t format, int32_t adapter)
    : m_Width(width), m_Height(height), m_Format(format), m_IsPortrait(height > width), m_Adapter(adapter) {
    if (width == 0 || height == 0) return;
    // Single precision, so that ratios on a threshold land as they always did.
    const float ratio = static_cast<float>(std::max(width, height)) / static_cast<float>(std::min(width, height));
    // The ratio is the long side over the short side. 1280x1024 gives 1.25 and class 0. 1680x1050
    // gives 1.6 and class 1. 1920x1080 gives 1.78 and class 2. 2560x1080 gives 2.37 and keeps 255.
    // A zero side leaves 255 as well.
    static const float kThresholds[] = {1.5f, 1.65f, 1.9f};
    for (int32_t aspectClass = 0; aspectClass < 3; ++aspectClass) {
        if (ratio <= kThresholds[aspectClass]) {
            m_AspectClass = aspectClass;
            return;
        }
    }
}

void DisplayModeVector::AddUnique(int32_t width, int32_t height, int32_t format, int32_t adapter) {
    for (const DisplayMode& mode : *this) {
        // When two adapters list the same mode, the first one added keeps the entry.
        if (mode.m_Width == width && mode.m_Height == height && mode.m_Format == format) return;
    }
    push_back(DisplayMode(width, height, format, adapter));
}

}  // namespace KX2
