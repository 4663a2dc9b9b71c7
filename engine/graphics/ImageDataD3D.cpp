/*
 * Wraps Direct3D 9 surfaces and textures as image data and render targets. BufferD3D holds a
 * reference to a surface and adds its size to the renderer's video-memory count, taking it off
 * again on release. ImageDataD3D locks level 0 of its texture directly. ImageDataBufferD3D joins
 * the two for a render-target texture in the default pool. Its system-memory surface is the
 * lasting copy: Restore rebuilds the texture and surface and uploads that copy, End reads the
 * rendered result back into it, and a writing unlock pushes it to video memory. After a Flush,
 * GetTexture, RestoredSurface and IsValid rebuild on demand.
 */
#include "engine/graphics/ImageDataD3D.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DHelpers.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/RendererD3D.h"

namespace KX2 {

BufferD3D::BufferD3D(IDirect3DSurface9* surface, int32_t width, int32_t height,
                     const boost::shared_ptr<RendererD3D>& renderer)
    : m_Width(width), m_Height(height), m_Renderer(renderer), m_BackBufferSurface(surface) {
    KX2_ASSERT(m_BackBufferSurface, "");
    // Takes its own reference; the caller keeps and releases its reference separately.
    if (m_BackBufferSurface) m_BackBufferSurface->AddRef();
    // Counts 4 bytes per pixel. For example, 256 × 128 adds 131072 bytes.
    if (renderer) renderer->AddVideoMemoryUsage(width * height * 4);
}

// Qualified so that only this class's release runs from the destructor.
BufferD3D::~BufferD3D() { BufferD3D::ReleaseResources(); }

void BufferD3D::ReleaseResources() {
    // Without a surface nothing is held, so nothing is subtracted from the count.
    if (!m_BackBufferSurface) return;
    if (const boost::shared_ptr<RendererD3D> renderer = m_Renderer.lock())
        renderer->AddVideoMemoryUsage(-m_Width * m_Height * 4);
    ReleaseD3D(m_BackBufferSurface);
}

bool BufferD3D::IsValid() {
    // A missing surface triggers Restore before the check, so a flushed target can become valid
    // again when the device allows it.
    if (!m_BackBufferSurface) Restore();
    return m_BackBufferSurface != nullptr;
}

boost::shared_ptr<Graphics> BufferD3D::CreateGraphics() {
    // The Graphics object receives the owning shared pointer; SetSelf must have been called, or
    // that pointer is empty.
    return boost::shared_ptr<Graphics>(new Graphics(m_Self.lock(), m_Renderer.lock()));
}

void BufferD3D::SetSurface(IDirect3DSurface9* surface) {
    // Requires that no surface is held, so no earlier reference is overwritten.
    KX2_ASSERT(m_BackBufferSurface == 0, "");
    m_BackBufferSurface = surface;
    if (m_BackBufferSurface) m_BackBufferSurface->AddRef();
}

void BufferD3D::SetTargetOffset(int32_t x, int32_t y) {
    m_OffsetX = x;
    m_OffsetY = y;
}

ImageDataD3D::ImageDataD3D(IDirect3DTexture9* texture, const boost::shared_ptr<ImageManager>& imageManager,
                           const std::string& name, int32_t width, int32_t height, int32_t bufferWidth,
                           int32_t bufferHeight, bool managed)
    : ImageData(name, imageManager, width, height, bufferWidth, bufferHeight, managed), m_Texture(texture) {
    if (m_Texture) m_Texture->AddRef();
}

ImageDataD3D::~ImageDataD3D() { ReleaseTexture(); }

bool ImageDataD3D::DoLock(bool readOnly) {
    // Direct texture locking is only for managed data. The buffer subclass overrides this method
    // and locks its system copy instead.
    KX2_ASSERT(IsManaged(), "");
    if (!m_Texture) return false;
    D3DLOCKED_RECT locked;
    const HRESULT result = m_Texture->LockRect(0, &locked, nullptr, readOnly ? D3DLOCK_READONLY : 0);
    if (FAILED(result)) {
        KX2_LOG(LOG_ERROR, "ImageDataD3D: LockRect Failed, ErrorID: %d", static_cast<int>(result));
        return false;
    }
    m_Pixels = locked.pBits;
    m_Pitch = locked.Pitch;
    // Every successful lock marks the data modified, read-only locks included.
    SetModified(true);
    return true;
}

bool ImageDataD3D::DoUnlock() {
    KX2_ASSERT(IsManaged(), "");
    if (!m_Texture) return false;
    const HRESULT result = m_Texture->UnlockRect(0);
    if (FAILED(result)) {
        KX2_LOG(LOG_ERROR, "ImageDataD3D: UnlockRect Failed, ErrorID: %d", static_cast<int>(result));
        return false;
    }
    m_Pixels = nullptr;
    return true;
}

void ImageDataD3D::Flush() {
    // Only unmanaged data is flushed; managed textures keep their content by themselves.
    KX2_ASSERT(!IsManaged(), "");
    // Without a texture, the flushed flag and the lock count are left untouched.
    if (!m_Texture) return;
    ReleaseTexture();
    ImageData::Flush();
}

void ImageDataD3D::ReleaseResources() { ReleaseTexture(); }

void ImageDataD3D::SetTexture(IDirect3DTexture9* texture) {
    KX2_ASSERT(m_Texture == 0, "");
    m_Texture = texture;
    if (m_Texture) m_Texture->AddRef();
}

void ImageDataD3D::ReleaseTexture() {
    // The pixel pointer points into the texture, so it is cleared with it.
    m_Pixels = nullptr;
    ReleaseD3D(m_Texture);
}

ImageDataBufferD3D::ImageDataBufferD3D(const boost::shared_ptr<RendererD3D>& renderer, const std::string& name,
                                       IDirect3DSurface9* surface, IDirect3DTexture9* texture,
                                       IDirect3DSurface9* sysSurface, int32_t width, int32_t height,
                                       int32_t bufferWidth, int32_t bufferHeight, D3DFORMAT format)
    : BufferD3D(surface, bufferWidth, bufferHeight, renderer),
      ImageDataD3D(texture, renderer ? renderer->GetImageManager() : boost::shared_ptr<ImageManager>(), name, width,
                   height, bufferWidth, bufferHeight, false),
      m_SysSurface(sysSurface),
      m_Format(format) {
    KX2_ASSERT(m_SysSurface, "");
    if (m_SysSurface) m_SysSurface->AddRef();
}

ImageDataBufferD3D::~ImageDataBufferD3D() {
    ImageDataD3D::ReleaseResources();
    ReleaseD3D(m_SysSurface);
}

IDirect3DTexture9* ImageDataBufferD3D::GetTexture() {
    // A flushed texture is rebuilt on first use.
    if (!m_Texture) Restore();
    return m_Texture;
}

IDirect3DSurface9* ImageDataBufferD3D::RestoredSurface() {
    if (!GetSurface()) Restore();
    return GetSurface();
}

void ImageDataBufferD3D::Restore() {
    // Precondition: the texture is missing and the system copy exists.
    KX2_ASSERT(ImageDataD3D::GetTexture() == 0, "");
    KX2_ASSERT(m_SysSurface, "");
    const boost::shared_ptr<RendererD3D> renderer = m_Renderer.lock();
    m_Pixels = nullptr;
    // Without a device, or with a texture already present, nothing is rebuilt.
    if (!renderer || !renderer->GetDevice() || !m_SysSurface || m_Texture) return;
    int32_t width = ImageData::m_Width;
    int32_t height = ImageData::m_Height;
    // The renderer may change the requested size in place before the texture is created.
    renderer->AdjustTextureSize(width, height);
    IDirect3DTexture9* texture = nullptr;
    // A default-pool render target loses its content with the device, which is why the system copy
    // is needed.
    HRESULT result = renderer->GetDevice()->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                                          D3DUSAGE_RENDERTARGET, m_Format, D3DPOOL_DEFAULT, &texture,
                                                          nullptr);
    if (FAILED(result) || !texture) {
        KX2_LOG(LOG_ERROR, "ImageDataBufferD3D: CreateTexture Failed, ErrorID: %d", static_cast<int>(result));
        return;
    }
    IDirect3DSurface9* surface = nullptr;
    result = texture->GetSurfaceLevel(0, &surface);
    if (FAILED(result)) {
        KX2_LOG(LOG_ERROR, "ImageDataBufferD3D: GetSurfaceLevel Failed, ErrorID: %d", static_cast<int>(result));
        texture->Release();
        return;
    }
    // SetTexture and SetSurface each add a reference, so releasing the local ones leaves exactly
    // the object's references.
    SetTexture(texture);
    SetSurface(surface);
    texture->Release();
    surface->Release();
    // Fills the new surface from the system copy.
    result = renderer->GetDevice()->UpdateSurface(m_SysSurface, nullptr, surface, nullptr);
    if (FAILED(result)) {
        // On failure the texture stays, but the restore count is not raised and no memory is
        // counted.
        KX2_LOG(LOG_ERROR, "ImageDataBufferD3D: UpdateSurface Failed, ErrorID: %d", static_cast<int>(result));
        return;
    }
    ImageData::Restore();
    // Pairs with the subtraction in BufferD3D::ReleaseResources that Flush reaches.
    renderer->AddVideoMemoryUsage(BufferD3D::m_Width * BufferD3D::m_Height * 4);
}

void ImageDataBufferD3D::Flush() {
    // Releases the texture first, then the surface and its memory count.
    ImageDataD3D::Flush();
    BufferD3D::ReleaseResources();
}

void ImageDataBufferD3D::ReleaseResources() {
    ImageDataD3D::ReleaseResources();
    // Also drops the system copy, so this data cannot be restored afterwards.
    ReleaseD3D(m_SysSurface);
    BufferD3D::ReleaseResources();
}

void ImageDataBufferD3D::End() {
    KX2_ASSERT(GetTexture(), "");
    // A null rectangle marks the whole texture dirty.
    if (m_Texture) m_Texture->AddDirtyRect(nullptr);
    // Keeps the system copy equal to what was just drawn, so a later flush loses nothing.
    CopyFromVideoToSystemMemory();
}

bool ImageDataBufferD3D::CopyFromVideoToSystemMemory() {
    KX2_ASSERT(m_SysSurface, "");
    KX2_ASSERT(RestoredSurface(), "");
    const boost::shared_ptr<RendererD3D> renderer = m_Renderer.lock();
    if (!m_SysSurface || !GetSurface() || !renderer || !renderer->GetDevice()) return false;
    // Copies the render-target surface into the system-memory surface.
    const HRESULT result = renderer->GetDevice()->GetRenderTargetData(GetSurface(), m_SysSurface);
    if (FAILED(result)) {
        KX2_LOG(LOG_ERROR, "ImageDataBufferD3D: GetRenderTargetData Failed, ErrorID: %d", static_cast<int>(result));
        return false;
    }
    return true;
}

bool ImageDataBufferD3D::DoLock(bool readOnly) {
    // Remembered so that DoUnlock knows whether to upload.
    m_LastLockReadOnly = readOnly;
    if (!m_SysSurface) return false;
    D3DLOCKED_RECT locked;
    // Locks the system copy, not the texture, so locking also works while flushed.
    const HRESULT result = m_SysSurface->LockRect(&locked, nullptr, readOnly ? D3DLOCK_READONLY : 0);
    if (FAILED(result)) {
        KX2_LOG(LOG_ERROR, "ImageDataBufferD3D: LockRect Failed, ErrorID: %d", static_cast<int>(result));
        return false;
    }
    m_Pixels = locked.pBits;
    m_Pitch = locked.Pitch;
    SetModified(true);
    return true;
}

bool ImageDataBufferD3D::DoUnlock() {
    KX2_ASSERT(m_SysSurface, "");
    if (!m_SysSurface) return false;
    HRESULT result = m_SysSurface->UnlockRect();
    if (FAILED(result)) {
        KX2_LOG(LOG_ERROR, "ImageDataBufferD3D: UnlockRect Failed, ErrorID: %d", static_cast<int>(result));
        return false;
    }
    m_Pixels = nullptr;
    const boost::shared_ptr<RendererD3D> renderer = m_Renderer.lock();
    // Read-only locks, and locks without a renderer, succeed without an upload.
    if (!renderer || m_LastLockReadOnly) return true;
    // If the surface has to be rebuilt, Restore already uploads the copy; the update below then
    // repeats it.
    IDirect3DSurface9* surface = RestoredSurface();
    result = surface && renderer->GetDevice() ? renderer->GetDevice()->UpdateSurface(m_SysSurface, nullptr, surface, nullptr)
                                              : D3DERR_INVALIDCALL;
    if (FAILED(result)) {
        KX2_LOG(LOG_ERROR, "ImageDataBufferD3D: UpdateSurface Failed, ErrorID: %d", static_cast<int>(result));
        return false;
    }
    return true;
}

}  // namespace KX2
