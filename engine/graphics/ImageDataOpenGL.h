#pragma once

#include <cstdint>
#include <memory>

#include <boost/weak_ptr.hpp>

#include "engine/graphics/ImageData.h"

namespace KX2 {

class RendererOpenGL;

// Image data of the OpenGL renderer: the pixels live in system memory
// (0xAARRGGBB, rows from the top, pitch = texture width × 4); a rectangle
// texture is made from them at the first draw and loaded again after a
// writing lock.
//
// Made on any thread without an OpenGL call; the texture is made and loaded
// on the thread that draws. A texture let go on another thread is deleted by
// the renderer on its own thread.
class ImageDataOpenGL : public ImageData {
public:
    ImageDataOpenGL(const std::string& name, const boost::weak_ptr<ImageManager>& imageManager, int32_t width,
                    int32_t height, int32_t textureWidth, int32_t textureHeight, bool managed,
                    const boost::weak_ptr<RendererOpenGL>& renderer);
    ~ImageDataOpenGL() override;

    void* GetPixelData() override;

    void CreateBuffer();
    void GenerateGLTextureID();
    bool HasGLTextureID() const { return m_TextureID != 0; }
    uint32_t GetGLTextureID() const { return m_TextureID; }
    bool ArePixelsChanged() const { return m_PixelsChanged; }
    void SetPixelsChanged(bool changed) { m_PixelsChanged = changed; }
    // The pixels whatever the lock state (the renderer uploads them).
    const uint32_t* GetPixelBuffer() const { return m_PixelBuffer.get(); }

protected:
    bool DoLock(bool readOnly) override;
    bool DoUnlock() override;

    uint32_t m_TextureID = 0;
    bool m_PixelsChanged = true;
    std::unique_ptr<uint32_t[]> m_PixelBuffer;
    boost::weak_ptr<RendererOpenGL> m_Renderer;
};

}  // namespace KX2
