/*
 * An ImageFrame names a rectangle of shared image data. It works out normalised texture
 * coordinates once, in the constructor, from the padded buffer size. Pixel access turns
 * frame-local coordinates into data coordinates and relies on the data being locked.
 */
#include "engine/graphics/ImageFrame.h"

#include "engine/graphics/ImageData.h"

namespace KX2 {

ImageFrame::ImageFrame(int32_t x, int32_t y, int32_t width, int32_t height,
                       const boost::shared_ptr<ImageData>& imageData)
    : ImageFrame(x, y, width, height, 0.0f, 0.0f, imageData) {}

ImageFrame::ImageFrame(int32_t x, int32_t y, int32_t width, int32_t height, float offsetX, float offsetY,
                       const boost::shared_ptr<ImageData>& imageData)
    : m_ImageData(imageData), m_X(x), m_Y(y), m_Width(width), m_Height(height), m_OffsetX(offsetX), m_OffsetY(offsetY) {
    // Texture coordinates are fractions of the buffer, which may be padded.
    if (!imageData || imageData->GetBufferWidth() <= 0 || imageData->GetBufferHeight() <= 0) return;
    // Reached only with positive buffer sizes; otherwise all four texture values stay 0.
    const float bufferWidth = static_cast<float>(imageData->GetBufferWidth());
    const float bufferHeight = static_cast<float>(imageData->GetBufferHeight());
    // For example, x 64 and width 32 in a 256-wide buffer give u 0.25 and a u size of 0.125.
    m_U = static_cast<float>(x) / bufferWidth;
    m_V = static_cast<float>(y) / bufferHeight;
    m_USize = static_cast<float>(width) / bufferWidth;
    m_VSize = static_cast<float>(height) / bufferHeight;
}

ImageFrame::~ImageFrame() = default;

uint32_t* ImageFrame::GetPixelAddress(int32_t x, int32_t y) const {
    // Without image data the result is null. Coordinates are not limited to the frame.
    return m_ImageData ? m_ImageData->GetPixelAddress(m_X + x, m_Y + y) : nullptr;
}

}  // namespace KX2
