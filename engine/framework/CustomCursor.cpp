/*
 * Holds a cursor image with its hot spot and steps through the image's frames, one every
 * m_FrameTime milliseconds of the time fed to Update.
 */
#include "engine/framework/CustomCursor.h"

#include "engine/graphics/Image.h"

namespace KX2 {

CustomCursor::CustomCursor(const boost::shared_ptr<Image>& image, int32_t hotSpotX, int32_t hotSpotY,
                           int32_t frameTime)
    : m_Image(image), m_HotSpotX(hotSpotX), m_HotSpotY(hotSpotY), m_FrameTime(frameTime) {}

CustomCursor::~CustomCursor() = default;

bool CustomCursor::Update(int32_t ms) {
    if (m_FrameTime <= 0) return false;
    m_Elapsed += ms;
    if (m_Elapsed < m_FrameTime) return false;
    const int32_t frameCount = m_Image ? m_Image->GetFrameCount() : 0;
    // Catches up on long gaps and keeps the remainder: at 100 ms per frame, Update(250) from zero
    // advances two frames and leaves 50 ms; with no frames the index stays 0.
    do {
        ++m_FrameIndex;
        if (m_FrameIndex >= frameCount) m_FrameIndex = 0;
        m_Elapsed -= m_FrameTime;
    } while (m_Elapsed >= m_FrameTime);
    return true;
}

void CustomCursor::Restart() {
    m_FrameIndex = 0;
    m_Elapsed = 0;
}

boost::shared_ptr<ImageFrame> CustomCursor::GetCurrentFrame() const {
    if (!m_Image || m_FrameIndex >= m_Image->GetFrameCount()) return boost::shared_ptr<ImageFrame>();
    return m_Image->GetFrame(m_FrameIndex);
}

}  // namespace KX2
