/*
 * Keeps OpenGL image data as a zero-filled pixel array in system memory, allocated at
 * construction. Locking does no GL work. A writing lock only sets the changed flag, which the
 * renderer reads to upload the pixels again. The texture name is created by GenerateGLTextureID on
 * the calling thread and is handed back to the renderer for deletion when the data is destroyed.
 */
#include "engine/graphics/ImageDataOpenGL.h"

#include <GL/glew.h>

#include <boost/shared_ptr.hpp>

#include "engine/core/Assert.h"
#include "engine/graphics/RendererOpenGL.h"

namespace KX2 {

ImageDataOpenGL::ImageDataOpenGL(const std::string& name, const boost::weak_ptr<ImageManager>& imageManager,
                                 int32_t width, int32_t height, int32_t textureWidth, int32_t textureHeight,
                                 bool managed, const boost::weak_ptr<RendererOpenGL>& renderer)
    : ImageData(name, imageManager, width, height, textureWidth, textureHeight, managed), m_Renderer(renderer) {
    // Allocating now lets the data be locked and written before any texture exists.
    CreateBuffer();
}

ImageDataOpenGL::~ImageDataOpenGL() {
    if (m_TextureID == 0) return;
    // Without the renderer its context is gone too, and the texture with it.
    if (const boost::shared_ptr<RendererOpenGL> renderer = m_Renderer.lock()) renderer->DeleteTexture(m_TextureID);
    m_TextureID = 0;
}

void ImageDataOpenGL::CreateBuffer() {
    KX2_ASSERT(m_PixelBuffer == 0, "");
    if (m_PixelBuffer) return;
    // Multiplied in 64 bits so that large sizes cannot overflow int32 before the check.
    const int64_t numPixels = static_cast<int64_t>(m_BufferWidth) * m_BufferHeight;
    KX2_ASSERT(numPixels > 0, "");
    if (numPixels <= 0) return;
    // The trailing () zero-fills, so every pixel starts at 0.
    m_PixelBuffer.reset(new uint32_t[static_cast<size_t>(numPixels)]());
    // For example, a buffer 256 wide has a pitch of 1024 bytes.
    m_Pitch = m_BufferWidth * 4;
}

void ImageDataOpenGL::GenerateGLTextureID() {
    KX2_ASSERT(!HasGLTextureID(), "");
    if (HasGLTextureID()) return;
    glGenTextures(1, &m_TextureID);
    RendererOpenGL::CheckOpenGLError("glGenTextures failure");
}

void* ImageDataOpenGL::GetPixelData() {
    KX2_ASSERT(m_PixelBuffer != 0, "");
    return m_PixelBuffer.get();
}

bool ImageDataOpenGL::DoLock(bool readOnly) {
    KX2_ASSERT(m_PixelBuffer != 0, "");
    // Read-only locks leave the flag as it is, so they cause no re-upload.
    if (!readOnly) m_PixelsChanged = true;
    return true;
}

bool ImageDataOpenGL::DoUnlock() {
    KX2_ASSERT(m_PixelBuffer != 0, "");
    return true;
}

}  // namespace KX2
