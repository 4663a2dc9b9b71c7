#pragma once

#include <cstdint>

#include "engine/framework/GameNode.h"

// Stands where the holiday scene will be, so that the screen saver shows
// its frames until the scene is built: a night sky over a warm hearth.
class ScenePlaceholder : public KX2::GameNode {
public:
    static constexpr uint32_t kSky = 0xFF13284A;
    static constexpr uint32_t kHearth = 0xFFE0782C;

    ScenePlaceholder(int32_t width, int32_t height);
    void Render(KX2::Graphics& graphics) override;

private:
    int32_t m_Width;
    int32_t m_Height;
};
