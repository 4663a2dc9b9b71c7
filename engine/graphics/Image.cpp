#include "engine/graphics/Image.h"

namespace KX2 {

Image::Image(const FrameList& frames) : m_ImageFrames(frames) {}

Image::~Image() = default;

boost::shared_ptr<ImageFrame> Image::GetFrame(int32_t frameIdx) const {
    KX2_ASSERT(frameIdx >= 0, "");
    KX2_ASSERT(frameIdx < m_ImageFrames.size(), "");
    if (frameIdx < 0 || frameIdx >= m_ImageFrames.size()) return boost::shared_ptr<ImageFrame>();
    return m_ImageFrames[frameIdx];
}

boost::shared_ptr<ImageFrame> Image::GetFirstFrame() const {
    KX2_ASSERT(m_ImageFrames.size() > 0, "");
    if (m_ImageFrames.size() == 0) return boost::shared_ptr<ImageFrame>();
    return m_ImageFrames[0];
}

void Image::AddFrame(const boost::shared_ptr<ImageFrame>& imageFrame) {
    KX2_ASSERT(!m_ImageFrames.contains(imageFrame), "");
    m_ImageFrames.push_back(imageFrame);
}

}  // namespace KX2
