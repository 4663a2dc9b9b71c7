#pragma once

#include <cstdint>
#include <string>

#include <boost/weak_ptr.hpp>

#include "engine/core/Lockable.h"

namespace KX2 {

class ImageManager;

// The pixels behind pictures: a renderer's texture or render-target buffer.
// The renderers derive their own kinds from it.
class ImageData : public Lockable {
public:
    ImageData(const std::string& name, const boost::weak_ptr<ImageManager>& imageManager, int32_t width,
              int32_t height, int32_t bufferWidth, int32_t bufferHeight, bool managed);
    ~ImageData() override;

    // The locked pixels: 32 bits each, rows a pitch apart.
    virtual void* GetPixelData() = 0;

    const std::string& GetName() const { return m_Name; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetBufferWidth() const { return m_BufferWidth; }
    int32_t GetBufferHeight() const { return m_BufferHeight; }
    int32_t GetBytesPerPixel() const { return m_BytesPerPixel; }
    int32_t GetPitch() const { return m_Pitch; }
    bool IsManaged() const { return m_Managed; }

protected:
    int32_t m_BytesPerPixel = 4;
    int32_t m_Pitch = 0;
    bool m_Modified = false;
    bool m_Managed;
    bool m_Flushed = false;
    std::string m_Name;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_BufferWidth;
    int32_t m_BufferHeight;
    bool m_AlphaBlending = true;
    bool m_AlphaOnly = false;
    boost::weak_ptr<ImageManager> m_ImageManager;
    int32_t m_RestoreCount = 0;
};

}  // namespace KX2
