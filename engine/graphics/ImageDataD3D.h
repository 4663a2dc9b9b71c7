#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/graphics/ImageData.h"
#include "engine/graphics/iRenderTarget.h"
#include "platform/d3d9/D3D9.h"

namespace KX2 {

class RendererD3D;

// A render target around a device surface: the back buffer, or the surface
// of a render-target texture. Its surface counts width x height x 4 bytes of
// video memory while it is held.
class BufferD3D : public iRenderTarget {
public:
    BufferD3D(IDirect3DSurface9* surface, int32_t width, int32_t height, const boost::shared_ptr<RendererD3D>& renderer);
    ~BufferD3D() override;

    void Begin() override {}
    void End() override {}
    void ReleaseResources() override;
    // Restores a missing surface first.
    bool IsValid() override;
    boost::shared_ptr<Graphics> CreateGraphics() override;
    int32_t GetTargetWidth() const override { return m_Width; }
    int32_t GetTargetHeight() const override { return m_Height; }
    int32_t GetTargetOffsetX() const override { return m_OffsetX; }
    int32_t GetTargetOffsetY() const override { return m_OffsetY; }

    void SetSurface(IDirect3DSurface9* surface);
    IDirect3DSurface9* GetSurface() const { return m_BackBufferSurface; }
    void SetTargetOffset(int32_t x, int32_t y);
    // Set by the maker: the shared pointer that owns this target.
    void SetSelf(const boost::weak_ptr<iRenderTarget>& self) { m_Self = self; }

protected:
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_OffsetX = 0;
    int32_t m_OffsetY = 0;
    boost::weak_ptr<iRenderTarget> m_Self;
    boost::weak_ptr<RendererD3D> m_Renderer;
    IDirect3DSurface9* m_BackBufferSurface = nullptr;
};

// Pixels in a texture: managed ones (pictures) survive a lost device by
// themselves.
class ImageDataD3D : public ImageData {
public:
    ImageDataD3D(IDirect3DTexture9* texture, const boost::shared_ptr<ImageManager>& imageManager,
                 const std::string& name, int32_t width, int32_t height, int32_t bufferWidth, int32_t bufferHeight,
                 bool managed);
    ~ImageDataD3D() override;

    void Flush() override;
    void ReleaseResources() override;
    void* GetPixelData() override { return m_Pixels; }
    virtual IDirect3DTexture9* GetTexture() { return m_Texture; }
    void SetTexture(IDirect3DTexture9* texture);

protected:
    bool DoLock(bool readOnly) override;
    bool DoUnlock() override;
    void ReleaseTexture();

    void* m_Pixels = nullptr;
    IDirect3DTexture9* m_Texture = nullptr;
};

// A picture that is drawn into. The texture and its surface live in video
// memory only while the data is used; a copy in system memory, refreshed
// after every batch drawn into it and every write, restores them after a
// flush or a lost device. The copy of the back buffer has no texture.
class ImageDataBufferD3D : public BufferD3D, public ImageDataD3D {
public:
    ImageDataBufferD3D(const boost::shared_ptr<RendererD3D>& renderer, const std::string& name,
                       IDirect3DSurface9* surface, IDirect3DTexture9* texture, IDirect3DSurface9* sysSurface,
                       int32_t width, int32_t height, int32_t bufferWidth, int32_t bufferHeight, D3DFORMAT format);
    ~ImageDataBufferD3D() override;

    // Restores a missing texture first.
    IDirect3DTexture9* GetTexture() override;
    void End() override;
    void ReleaseResources() override;
    void Restore() override;
    void Flush() override;
    bool CopyFromVideoToSystemMemory();
    IDirect3DSurface9* GetSystemSurface() const { return m_SysSurface; }

protected:
    bool DoLock(bool readOnly) override;
    bool DoUnlock() override;

private:
    // The surface, restored with the texture when it is missing.
    IDirect3DSurface9* RestoredSurface();

    IDirect3DSurface9* m_SysSurface = nullptr;
    D3DFORMAT m_Format;
    bool m_LastLockReadOnly = false;
};

}  // namespace KX2
