#include "engine/graphics/ImageData.h"

namespace KX2 {

ImageData::ImageData(const std::string& name, const boost::weak_ptr<ImageManager>& imageManager, int32_t width,
                     int32_t height, int32_t bufferWidth, int32_t bufferHeight, bool managed)
    : m_Managed(managed),
      m_Name(name),
      m_Width(width),
      m_Height(height),
      m_BufferWidth(bufferWidth),
      m_BufferHeight(bufferHeight),
      m_ImageManager(imageManager) {}

ImageData::~ImageData() = default;

}  // namespace KX2
