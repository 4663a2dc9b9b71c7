/*
 * Holds the part of image data that does not depend on the renderer: registration with the image
 * manager, flush and restore bookkeeping, pixel addressing and clearing. The manager is reached
 * only through a weak pointer, so every call that needs it first checks that it still exists. Lock
 * and Unlock come from Lockable. GetPixelAddress yields an address only while the data is locked,
 * so Clear locks first, writes through it and then unlocks.
 */
#include "engine/graphics/ImageData.h"

#include <boost/shared_ptr.hpp>

#include "engine/graphics/ImageManager.h"

namespace KX2 {

namespace {

// Alpha byte 0 with every colour byte at its maximum.
constexpr uint32_t kTransparentWhite = 0x00FFFFFFu;

}  // namespace

ImageData::ImageData(const std::string& name, const boost::weak_ptr<ImageManager>& imageManager, int32_t width,
                     int32_t height, int32_t bufferWidth, int32_t bufferHeight, bool managed)
    : m_Managed(managed),
      m_Name(name),
      m_Width(width),
      m_Height(height),
      m_BufferWidth(bufferWidth),
      m_BufferHeight(bufferHeight),
      m_ImageManager(imageManager) {
    // Stamps the construction time, so the age the manager compares with its flush delay starts
    // now instead of at 0.
    UpdateLastUseTime();
}

ImageData::~ImageData() {
    // The entry is found by raw pointer because weak pointers to this object have already expired
    // during destruction; if the manager is gone, nothing is done.
    if (const boost::shared_ptr<ImageManager> manager = m_ImageManager.lock()) manager->RemoveImageData(this);
}

void ImageData::Flush() {
    m_Flushed = true;
    // The lock state does not survive a flush; subclasses call this after they have released their
    // texture.
    m_LockCount = 0;
}

void ImageData::Restore() {
    ++m_RestoreCount;
    m_Flushed = false;
}

uint32_t* ImageData::GetPixelAddress(int32_t x, int32_t y) {
    if (!IsLocked()) return nullptr;
    auto* pixels = static_cast<uint8_t*>(GetPixelData());
    if (pixels == nullptr) return nullptr;
    // Address = base + y * pitch + x * 4. For example, with pitch 512, pixel (3, 2) is 1036 bytes
    // in. The caller must keep x and y inside the buffer.
    return reinterpret_cast<uint32_t*>(pixels + static_cast<intptr_t>(y) * m_Pitch + static_cast<intptr_t>(x) * 4);
}

void ImageData::Clear() {
    if (!Lock(false)) return;
    // Padded data gets a transparent column and row beside the picture.
    const int32_t w = m_Width < m_BufferWidth ? m_Width + 1 : m_Width;
    // The padding row or column is filled only when the buffer is larger. For example, width 100
    // in a 128-wide buffer clears 101 columns, and width 128 clears 128.
    const int32_t h = m_Height < m_BufferHeight ? m_Height + 1 : m_Height;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = GetPixelAddress(0, y);
        // A lock that yields no pixel memory gives null rows.
        if (row == nullptr) break;
        for (int32_t x = 0; x < w; ++x) row[x] = kTransparentWhite;
    }
    Unlock();
}

void ImageData::UpdateLastUseTime() {
    if (const boost::shared_ptr<ImageManager> manager = m_ImageManager.lock()) m_LastUseTime.store(manager->GetTime());
}

}  // namespace KX2
