/*
 * Creates the Direct3D textures behind images: managed-pool textures that the runtime keeps across
 * device resets, default-pool render-target textures paired with a system-memory surface, and a
 * system-memory copy of the current back buffer. Each path checks the size first, builds the image
 * and then releases its own COM references. It then clears the image if asked and registers it
 * with the image manager when there is one; the second argument is true for managed images and
 * false for the others. The render-target and back-buffer images get a shared pointer to
 * themselves through SetSelf right after construction.
 */
#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/graphics/ImageDataD3D.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/RendererD3D.h"

namespace KX2 {

namespace {

// Refused sizes are reported before any device call.
bool IsSizeSupported(IDirect3DDevice9* device, int32_t width, int32_t height) {
    // Fails with no device as well as with a size CheckMaxTextureSize refuses; either way the size
    // is logged.
    if (device && Renderer::CheckMaxTextureSize(width, height, true)) return true;
    KX2_ERROR("Texture size not supported");
    KX2_LOG(LOG_ERROR, "Texture size not supported. width: %d, height: %d", static_cast<int>(width),
            static_cast<int>(height));
    return false;
}

}  // namespace

boost::shared_ptr<ImageData> RendererD3D::CreateImageDataManaged(const std::string& name, int32_t width,
                                                                 int32_t height, bool clear) {
    if (!IsSizeSupported(m_Device, width, height)) return boost::shared_ptr<ImageData>();
    int32_t textureWidth = width;
    int32_t textureHeight = height;
    // The texture may come out larger than requested; the image keeps both the requested size and
    // the texture size.
    AdjustTextureSize(textureWidth, textureHeight);
    IDirect3DTexture9* texture = nullptr;
    // One mip level, no usage flags, 32-bit ARGB.
    const HRESULT result = m_Device->CreateTexture(static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight),
                                                   1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    if (FAILED(result) || !texture) {
        KX2_ERROR("CreateTexture failed.");
        KX2_LOG(LOG_ERROR, "CreateImageDataManaged, width: %d height: %d, ErrorID: %d", static_cast<int>(width),
                static_cast<int>(height), static_cast<int>(result));
        return boost::shared_ptr<ImageData>();
    }
    boost::shared_ptr<ImageData> data(
        new ImageDataD3D(texture, m_ImageManager, name, width, height, textureWidth, textureHeight, true));
    texture->Release();
    if (clear) data->Clear();
    if (m_ImageManager) m_ImageManager->AddImageData(data, true);
    return data;
}

boost::shared_ptr<ImageData> RendererD3D::CreateImageDataUnmanaged(const std::string& name, int32_t width,
                                                                   int32_t height, bool alphaBlending, bool clear) {
    if (!IsSizeSupported(m_Device, width, height)) return boost::shared_ptr<ImageData>();
    int32_t textureWidth = width;
    int32_t textureHeight = height;
    AdjustTextureSize(textureWidth, textureHeight);
    // Without alpha blending, the alpha byte goes unused (X8).
    const D3DFORMAT format = alphaBlending ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    IDirect3DTexture9* texture = nullptr;
    // Render-target usage requires the default pool, whose contents are not kept by the runtime
    // across a device reset.
    const HRESULT result =
        m_Device->CreateTexture(static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight), 1,
                                D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture, nullptr);
    // Four bytes per texel, counted at texture size: 512×256 gives 524288 bytes. The value is used
    // only in the log line.
    const int32_t bytes = textureWidth * textureHeight * 4;
    // Out of video memory, a missing texture or the simulated out-of-memory switch all end with no
    // image.
    if (result == D3DERR_OUTOFVIDEOMEMORY || !texture || m_SimulateOutOfMemory) {
        if (texture) texture->Release();
        KX2_LOG(LOG_ERROR, "Error: Out of video memory. cur. %d bytes, max. %d bytes, useAlpa: %s, errorID: %d",
                static_cast<int>(m_VideoMemoryUsage + static_cast<uint32_t>(bytes)),
                static_cast<int>(m_MaxVideoMemoryUsage), alphaBlending ? "yes" : "no", static_cast<int>(result));
        KX2_LOG(LOG_ERROR, "Error: Video memory left (DirectX): %d bytes",
                static_cast<int>(m_Device->GetAvailableTextureMem()));
        KX2_ERROR("CreateTexture failed.");
        return boost::shared_ptr<ImageData>();
    }
    IDirect3DSurface9* sysSurface = nullptr;
    // A system-memory surface of the same size and format, used to move pixels between video and
    // system memory.
    m_Device->CreateOffscreenPlainSurface(static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight), format,
                                          D3DPOOL_SYSTEMMEM, &sysSurface, nullptr);
    KX2_ASSERT(sysSurface, "");
    IDirect3DSurface9* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    KX2_ASSERT(surface, "");
    boost::shared_ptr<ImageDataBufferD3D> data;
    // Without either surface no image is made, and the references below are still released.
    if (sysSurface && surface) {
        data.reset(new ImageDataBufferD3D(boost::dynamic_pointer_cast<RendererD3D>(shared_from_this()), name, surface,
                                          texture, sysSurface, width, height, textureWidth, textureHeight, format));
        data->SetSelf(data);
        data->SetAlphaBlending(alphaBlending);
    }
    if (surface) surface->Release();
    if (sysSurface) sysSurface->Release();
    texture->Release();
    if (!data) return boost::shared_ptr<ImageData>();
    if (clear) data->Clear();
    if (m_ImageManager) m_ImageManager->AddImageData(boost::shared_ptr<ImageData>(data), false);
    return data;
}

boost::shared_ptr<ImageData> RendererD3D::CreateImageDataFromBackBuffer() {
    // Needs a device and a main render target; the copy takes its width and height from the main
    // render target.
    if (!m_Device || !m_MainRenderTarget) return boost::shared_ptr<ImageData>();
    IDirect3DSurface9* backBuffer = nullptr;
    if (FAILED(m_Device->GetRenderTarget(0, &backBuffer)) || !backBuffer) return boost::shared_ptr<ImageData>();
    const D3DFORMAT format = m_PresentParameters.BackBufferFormat;
    const int32_t width = m_MainRenderTarget->GetTargetWidth();
    const int32_t height = m_MainRenderTarget->GetTargetHeight();
    IDirect3DSurface9* sysSurface = nullptr;
    m_Device->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(height), format,
                                          D3DPOOL_SYSTEMMEM, &sysSurface, nullptr);
    KX2_ASSERT(sysSurface, "");
    boost::shared_ptr<ImageDataBufferD3D> data;
    if (sysSurface) {
        data.reset(new ImageDataBufferD3D(boost::dynamic_pointer_cast<RendererD3D>(shared_from_this()), "BackBuffer",
                                          backBuffer, nullptr, sysSurface, width, height, width, height, format));
        data->SetSelf(data);
        sysSurface->Release();
        data->CopyFromVideoToSystemMemory();
    }
    backBuffer->Release();
    if (!data) return boost::shared_ptr<ImageData>();
    if (m_ImageManager) m_ImageManager->AddImageData(boost::shared_ptr<ImageData>(data), false);
    return data;
}

}  // namespace KX2
