/*
 * Paints a placeholder frame in two fills: the whole area in the sky colour, then a smaller hearth
 * rectangle over it.
 */
#include "source/ScenePlaceholder.h"

#include "engine/graphics/Graphics.h"
#include "engine/math/RectF.h"

namespace {

// Each fill starts from reset settings and leaves them marked dirty for whatever draws next.
void Fill(KX2::Graphics& graphics, const KX2::RectF& rect, uint32_t argb) {
    graphics.ResetSettings();
    graphics.SetColorARGB(argb);
    graphics.FillRect(rect);
    graphics.SetSettingsDirty(true);
}

}  // namespace

ScenePlaceholder::ScenePlaceholder(int32_t width, int32_t height)
    : GameNode("ScenePlaceholder"), m_Width(width), m_Height(height) {}

void ScenePlaceholder::Render(KX2::Graphics& graphics) {
    const float w = static_cast<float>(m_Width);
    const float h = static_cast<float>(m_Height);
    Fill(graphics, KX2::RectF(0.0f, 0.0f, w, h), kSky);
    // For 800x600 this is x 300, y 300, 200 wide and 225 tall: centred across, ending at seven
    // eighths of the height.
    Fill(graphics, KX2::RectF(w * 0.375f, h * 0.5f, w * 0.25f, h * 0.375f), kHearth);
}
