#pragma once

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/DisplayMode.h"
#include "engine/graphics/Renderer.h"
#include "platform/d3d9/D3D9.h"

namespace KX2 {

class MessageSender;
class VertexDeclarationD3D;

// The Direct3D 9 renderer: chooses the adapter and the full-screen mode
// (with letterbox offsets or stretching when the game size does not fit the
// screen), owns the device and its resources, recovers a lost device, and
// turns slices into draw calls. Render states are cached and only changes
// reach the device.
//
// The device is multithreaded: the resource loader thread creates and fills
// managed textures while the game thread draws. Everything else runs on the
// game thread.
class RendererD3D : public Renderer {
public:
    RendererD3D(const boost::shared_ptr<ImageManager>& imageManager, const boost::shared_ptr<GameWindow>& gameWindow,
                const boost::shared_ptr<MessageSender>& messageSender);
    ~RendererD3D() override;

    int32_t Initialize() override;
    int32_t Reset() override;
    int32_t Reinitialize() override { return Reset(); }
    bool IsDeviceLost() override { return m_DeviceLost; }
    bool CheckDeviceLost() override;
    void SetDeviceLost() override { m_DeviceLost = true; }
    bool ActivateMainBackBuffer() override;
    void FlushManagedTextures() override;

    int32_t SetupDisplayMode();
    // The best of `modes` for the game mode; with a desktop mode only modes
    // like the desktop compete, and the desktop's size is preferred. The
    // result is written only when a mode was chosen.
    static bool ChooseDisplayMode(const DisplayModeVector& modes, DisplayMode& result, const DisplayMode& game,
                                  const DisplayMode* desktop);
    // No game window, or one that is not full screen or is minimized.
    bool IsWindowed() const;
    int32_t GetBackBufferWidth() const;
    int32_t GetBackBufferHeight() const;
    int32_t SetupPresentParameters();
    void CreateDeviceResources();
    void ReleaseDeviceResources();

    void UpdateProjection();
    void SetProjectionSize(float width, float height) override;
    void RestoreProjection() override;
    // Maps game units to clip space, y down, z passed through.
    static void BuildProjectionMatrix(D3DMATRIX& matrix, float width, float height, float offsetX, float offsetY);
    void SetDefaultRenderStates();
    void BeginScene() override;
    // False when the device was found lost; it is reset at the next frame.
    bool EndScene() override;
    void Flip() override;
    void SetRenderBlendMode(int32_t blendMode) override;
    void SetAlphaBlending(bool on) override;
    void SetRenderTarget(const boost::shared_ptr<iRenderTarget>& renderTarget) override;
    void SetTexture(const boost::shared_ptr<ImageData>& texture) override;
    void Clear(const Color& color, int32_t flags) override;
    void RenderVertexBufferSlice(const VertexBufferSlice& slice) override;
    // 0 the texture's alpha on the vertex colour, 1 texture times colour,
    // 2 the vertex colour alone.
    void SetTextureStageMode(const VertexBufferSlice& slice);
    void RestoreCustomCursor() override;

    boost::shared_ptr<ImageData> CreateImageDataManaged(const std::string& name, int32_t width, int32_t height,
                                                        bool clear) override;
    boost::shared_ptr<ImageData> CreateImageDataUnmanaged(const std::string& name, int32_t width, int32_t height,
                                                          bool alphaBlending, bool clear) override;
    boost::shared_ptr<ImageData> CreateImageDataFromBackBuffer() override;

    IDirect3DDevice9* GetDevice() const { return m_Device; }
    const D3DCAPS9& GetCaps() const { return m_Caps; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_PresentParameters; }
    const DisplayMode& GetDisplayMode() const { return m_DisplayMode; }
    float GetOffsetX() const { return m_OffsetX; }
    float GetOffsetY() const { return m_OffsetY; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    const D3DMATRIX& GetProjection() const { return m_Projection; }
    int32_t GetTextureStageMode() const { return m_TextureStageMode; }

protected:
    void UnbindDeviceResources();
    // States, projection and resources of a device just made or reset.
    void PrepareNewDevice();
    // Offsets and scales to the renderer and the game window.
    void Place(float offsetX, float offsetY, float scaleX, float scaleY);
    void SetTextureStageState(D3DTEXTURESTAGESTATETYPE state, DWORD value);

    boost::shared_ptr<MessageSender> m_MessageSender;
    bool m_D3DLibrary = false;
    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
    D3DPRESENT_PARAMETERS m_PresentParameters{};
    D3DCAPS9 m_Caps{};
    DisplayMode m_DisplayMode;
    float m_OffsetX = 0.0f;
    float m_OffsetY = 0.0f;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    D3DMATRIX m_Projection{};
    D3DMATRIX m_Identity{};
    bool m_DeviceLost = false;
    bool m_FirstBackBufferActive = true;
    std::unique_ptr<VertexDeclarationD3D> m_VertexDeclaration;
    int32_t m_SrcBlend = D3DBLEND_SRCALPHA;
    int32_t m_DestBlend = D3DBLEND_INVSRCALPHA;
    int32_t m_AlphaBlendOp = D3DBLENDOP_MAX;
    bool m_SeparateAlphaBlend = false;
    int32_t m_TextureStageMode = 1;
    bool m_AlphaBlendEnabled = true;
    // The device texture of m_CurrentTexture when it was bound.
    IDirect3DTexture9* m_BoundTexture = nullptr;
};

}  // namespace KX2
