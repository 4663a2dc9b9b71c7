#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <boost/weak_ptr.hpp>

#include "engine/core/Lockable.h"

namespace KX2 {

class ImageManager;

// The pixels behind pictures: a renderer's texture or render-target buffer,
// 32 bits per pixel. The renderers derive their own kinds from it.
//
// Managed data keeps its content through a lost device by itself; unmanaged
// data (render targets, back-buffer copies) may be flushed and is restored
// by its renderer when it is used again.
class ImageData : public Lockable {
public:
    ImageData(const std::string& name, const boost::weak_ptr<ImageManager>& imageManager, int32_t width,
              int32_t height, int32_t bufferWidth, int32_t bufferHeight, bool managed);
    // Leaves the image manager's lists.
    ~ImageData() override;

    // Gives up the video memory; the lock count drops to 0.
    virtual void Flush();
    virtual void Restore();
    virtual void ReleaseResources() {}
    // The locked pixels: 32 bits each, rows a pitch apart.
    virtual void* GetPixelData() = 0;

    // Pixel (x, y) of the data; null while it is not locked.
    uint32_t* GetPixelAddress(int32_t x, int32_t y);
    // Fills the picture, and the first padding column and row, with
    // transparent white.
    void Clear();
    // The image manager's time, when the manager still exists.
    void UpdateLastUseTime();

    const std::string& GetName() const { return m_Name; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetBufferWidth() const { return m_BufferWidth; }
    int32_t GetBufferHeight() const { return m_BufferHeight; }
    int32_t GetBytesPerPixel() const { return m_BytesPerPixel; }
    int32_t GetPitch() const { return m_Pitch; }
    bool IsManaged() const { return m_Managed; }
    bool IsFlushed() const { return m_Flushed; }
    bool IsModified() const { return m_Modified; }
    void SetModified(bool modified) { m_Modified = modified; }
    bool HasAlphaBlending() const { return m_AlphaBlending; }
    void SetAlphaBlending(bool alphaBlending) { m_AlphaBlending = alphaBlending; }
    bool IsAlphaOnly() const { return m_AlphaOnly; }
    void SetAlphaOnly(bool alphaOnly) { m_AlphaOnly = alphaOnly; }
    // Placeholder art is tinted while the renderer's placeholder effect is on.
    bool IsPlaceholder() const { return m_Placeholder; }
    void SetPlaceholder(bool placeholder) { m_Placeholder = placeholder; }
    int64_t GetLastUseTime() const { return m_LastUseTime.load(); }
    int32_t GetRestoreCount() const { return m_RestoreCount; }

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
    bool m_Placeholder = false;
    // Written on the thread that makes the data current, read by the
    // image manager's task.
    std::atomic<int64_t> m_LastUseTime{0};
    boost::weak_ptr<ImageManager> m_ImageManager;
    int32_t m_RestoreCount = 0;
};

}  // namespace KX2
