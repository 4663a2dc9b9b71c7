#pragma once

#include <cstdint>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/graphics/ImageDataOpenGL.h"
#include "engine/graphics/iRenderTarget.h"

namespace KX2 {

class RendererOpenGL;

// A render target of the OpenGL renderer. As itself it is the back buffer,
// which needs no preparation.
class BufferOpenGL : public iRenderTarget, public boost::enable_shared_from_this<BufferOpenGL> {
public:
    BufferOpenGL(int32_t width, int32_t height, const boost::weak_ptr<RendererOpenGL>& renderer);

    void Begin() override {}
    void End() override {}
    void ReleaseResources() override {}
    void Restore() override {}
    bool IsValid() override { return true; }
    boost::shared_ptr<Graphics> CreateGraphics() override;
    int32_t GetTargetWidth() const override { return m_Width; }
    int32_t GetTargetHeight() const override { return m_Height; }

protected:
    int32_t m_Width;
    int32_t m_Height;
    boost::weak_ptr<RendererOpenGL> m_Renderer;
};

// An image that is drawn into. The drawing happens in the lower-left corner
// of the back buffer (or, for an image larger than the window, in a frame
// buffer object over its texture); End then copies the result into the
// texture, whose rows then run from the bottom, or, when the pixels had been
// written since, reads it back into the pixels.
class ImageDataBufferOpenGL : public BufferOpenGL, public ImageDataOpenGL {
public:
    ImageDataBufferOpenGL(const std::string& name, const boost::weak_ptr<ImageManager>& imageManager, int32_t width,
                          int32_t height, int32_t textureWidth, int32_t textureHeight,
                          const boost::weak_ptr<RendererOpenGL>& renderer);

    void Begin() override;
    void End() override;
    void ReleaseResources() override {}
    void Restore() override { ImageDataOpenGL::Restore(); }

    bool IsTextureHoldingFrame() const { return m_TextureHoldsFrame; }
    bool IsPixelBufferChanged() const { return m_PixelBufferChanged; }

protected:
    bool DoUnlock() override;

private:
    // Puts the pixels under what is drawn next, top row at the top.
    void DrawPixelBuffer();
    void ReadPixelBuffer();

    bool m_PixelBufferChanged = false;
    bool m_TextureHoldsFrame = false;
    int32_t m_SavedViewport[4] = {0, 0, 0, 0};
    // Drawing goes through a frame buffer object this time.
    bool m_Offscreen = false;
};

}  // namespace KX2
