#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

namespace KX2 {

class ImageData;

// One rectangle of image data, with its place in texture coordinates and an
// offset at which the picture is drawn.
class ImageFrame {
public:
    ImageFrame(int32_t x, int32_t y, int32_t width, int32_t height, const boost::shared_ptr<ImageData>& imageData);
    ImageFrame(int32_t x, int32_t y, int32_t width, int32_t height, float offsetX, float offsetY,
               const boost::shared_ptr<ImageData>& imageData);
    virtual ~ImageFrame();

    const boost::shared_ptr<ImageData>& GetImageData() const { return m_ImageData; }
    int32_t GetX() const { return m_X; }
    int32_t GetY() const { return m_Y; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    float GetU() const { return m_U; }
    float GetV() const { return m_V; }
    float GetUSize() const { return m_USize; }
    float GetVSize() const { return m_VSize; }
    float GetOffsetX() const { return m_OffsetX; }
    float GetOffsetY() const { return m_OffsetY; }

    // Pixel (x, y) of the frame inside its locked image data; null while
    // the data is not locked.
    uint32_t* GetPixelAddress(int32_t x, int32_t y) const;

private:
    boost::shared_ptr<ImageData> m_ImageData;
    float m_U = 0.0f, m_V = 0.0f;
    float m_USize = 0.0f, m_VSize = 0.0f;
    int32_t m_X, m_Y;
    int32_t m_Width, m_Height;
    float m_OffsetX = 0.0f, m_OffsetY = 0.0f;
};

}  // namespace KX2
