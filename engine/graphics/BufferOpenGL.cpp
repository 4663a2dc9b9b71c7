/*
 * Provides the OpenGL render targets: the back buffer itself, and an image that is drawn into. For
 * the image, Begin saves the viewport, binds a frame buffer over its texture when the image is
 * larger than the window, sets the viewport to the buffer and puts the pixels down when needed.
 * After the caller draws, End either reads the result back into the pixels or copies it into the
 * texture, then unbinds or clears, and restores the viewport. Begin and End must come in pairs;
 * DoUnlock marks the pixels as written in between.
 */
#include "engine/graphics/BufferOpenGL.h"

#include <GL/glew.h>

#include <algorithm>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/RendererOpenGL.h"

namespace KX2 {

BufferOpenGL::BufferOpenGL(int32_t width, int32_t height, const boost::weak_ptr<RendererOpenGL>& renderer)
    : m_Width(width), m_Height(height), m_Renderer(renderer) {}

boost::shared_ptr<Graphics> BufferOpenGL::CreateGraphics() {
    // shared_from_this needs the target to be owned by a shared pointer; the renderer may lock to
    // empty once it is gone.
    return boost::shared_ptr<Graphics>(new Graphics(shared_from_this(), m_Renderer.lock()));
}

ImageDataBufferOpenGL::ImageDataBufferOpenGL(const std::string& name, const boost::weak_ptr<ImageManager>& imageManager,
                                             int32_t width, int32_t height, int32_t textureWidth,
                                             int32_t textureHeight, const boost::weak_ptr<RendererOpenGL>& renderer)
    : BufferOpenGL(textureWidth, textureHeight, renderer),
      ImageDataOpenGL(name, imageManager, width, height, textureWidth, textureHeight, false, renderer) {}

// Unlocking after a write marks the pixels, so the next Begin draws them and End reads the result
// back.
bool ImageDataBufferOpenGL::DoUnlock() {
    m_PixelBufferChanged = true;
    return true;
}

void ImageDataBufferOpenGL::Begin() {
    glGetIntegerv(GL_VIEWPORT, m_SavedViewport);
    // The back buffer outside the window is not ours: a larger image is
    // drawn into its texture through a frame buffer object.
    m_Offscreen = false;
    const boost::shared_ptr<RendererOpenGL> renderer = BufferOpenGL::m_Renderer.lock();
    if (renderer && m_PixelBuffer && renderer->IsLargerThanWindow(m_BufferWidth, m_BufferHeight)) {
        // The texture is allocated once, at buffer size and without data.
        if (!HasGLTextureID()) {
            GenerateGLTextureID();
            glBindTexture(GL_TEXTURE_RECTANGLE, m_TextureID);
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, m_BufferWidth, m_BufferHeight, 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
            RendererOpenGL::CheckOpenGLError("glTexImage2D failure");
        }
        // When binding fails, drawing falls back to the back buffer.
        m_Offscreen = renderer->BindFramebuffer(m_TextureID);
    }
    glViewport(0, 0, m_BufferWidth, m_BufferHeight);
    // Without a copy of the frame the texture holds nothing to draw on.
    if (m_PixelBufferChanged || (m_Offscreen && !m_TextureHoldsFrame)) DrawPixelBuffer();
}

void ImageDataBufferOpenGL::End() {
    if (!m_PixelBuffer) return;
    // Written pixels are the source of truth this time: the result goes back into them and the
    // texture no longer holds the frame.
    if (m_PixelBufferChanged) {
        ReadPixelBuffer();
        m_PixelBufferChanged = false;
        m_TextureHoldsFrame = false;
        m_PixelsChanged = true;
    } else {
        // Offscreen drawing already landed in the texture, so only back-buffer drawing is copied.
        if (!m_Offscreen) {
            if (!HasGLTextureID()) GenerateGLTextureID();
            glBindTexture(GL_TEXTURE_RECTANGLE, m_TextureID);
            RendererOpenGL::CheckOpenGLError("glBindTexture failure");
            glCopyTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 0, 0, m_BufferWidth, m_BufferHeight, 0);
            RendererOpenGL::CheckOpenGLError("glCopyTexImage2D failure");
        }
        m_PixelsChanged = false;
        m_TextureHoldsFrame = true;
    }
    if (m_Offscreen) {
        if (const boost::shared_ptr<RendererOpenGL> renderer = BufferOpenGL::m_Renderer.lock())
            renderer->UnbindFramebuffer();
    } else {
        // The back buffer area used for drawing is cleared to transparent black after the copy.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(m_SavedViewport[0], m_SavedViewport[1], m_SavedViewport[2], m_SavedViewport[3]);
}

void ImageDataBufferOpenGL::DrawPixelBuffer() {
    // Rows from the top, drawn downwards from the top edge: the picture
    // keeps its way up.
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_RECTANGLE);
    glWindowPos2i(0, m_BufferHeight);
    glPixelZoom(1.0f, -1.0f);
    glDrawPixels(m_BufferWidth, m_BufferHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_PixelBuffer.get());
    glPixelZoom(1.0f, 1.0f);
}

void ImageDataBufferOpenGL::ReadPixelBuffer() {
    glReadPixels(0, 0, m_BufferWidth, m_BufferHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_PixelBuffer.get());
    RendererOpenGL::CheckOpenGLError("error copying texture data");
    // OpenGL reads from the bottom row up.
    const size_t width = static_cast<size_t>(m_BufferWidth);
    // Rows are swapped in pairs from both ends: height 4 swaps 0 with 3 and 1 with 2; an odd
    // height leaves the middle row in place.
    for (int32_t top = 0, bottom = m_BufferHeight - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(m_PixelBuffer.get() + top * width, m_PixelBuffer.get() + (top + 1) * width,
                         m_PixelBuffer.get() + bottom * width);
}

}  // namespace KX2
