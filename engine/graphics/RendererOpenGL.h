#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/graphics/Renderer.h"
#include "platform/win32/WGL.h"

namespace KX2 {

class ImageDataOpenGL;

// The OpenGL renderer: OpenGL 1.x fixed-function drawing through a WGL
// context on the game window, every texture a rectangle texture addressed in
// texels, the batch buffers in system memory, and triangles drawn from a
// cache that keeps each vertex as OpenGL's client arrays want it. It never
// loses its device and cannot copy the back buffer.
//
// The frame is drawn at the game window's size and scaled into the window's
// client area where the window maps the game: all of it as a windowed
// present does, between bars in full screen.
class RendererOpenGL : public Renderer {
public:
    // A vertex as the client arrays read it: position, colour 0..1, texture
    // coordinates in texels.
    struct CachedVertex {
        float x, y;
        float red, green, blue, alpha;
        float u, v;
    };
    static_assert(sizeof(CachedVertex) == 32, "the client arrays' stride");

    RendererOpenGL(const boost::shared_ptr<ImageManager>& imageManager, const boost::shared_ptr<GameWindow>& gameWindow);
    ~RendererOpenGL() override;

    int32_t Initialize() override;
    int32_t Reset() override { return 0; }
    void SetProjectionSize(float width, float height) override;
    void RestoreProjection() override { m_UseProjectionSize = false; }
    void BeginScene() override;
    bool EndScene() override;
    void Flip() override;
    int32_t Reinitialize() override { return Reset(); }
    bool IsDeviceLost() override { return false; }
    bool CheckDeviceLost() override { return false; }
    void SetDeviceLost() override {}
    bool ActivateMainBackBuffer() override { return false; }
    void SetRenderBlendMode(int32_t blendMode) override;
    void SetAlphaBlending(bool on) override { m_AlphaBlending = on; }
    void SetRenderTarget(const boost::shared_ptr<iRenderTarget>& renderTarget) override;
    void SetTexture(const boost::shared_ptr<ImageData>& texture) override;
    void Clear(const Color& color, int32_t flags) override;
    void RenderVertexBufferSlice(const VertexBufferSlice& slice) override;
    boost::shared_ptr<ImageData> CreateImageDataManaged(const std::string& name, int32_t width, int32_t height,
                                                        bool clear) override;
    boost::shared_ptr<ImageData> CreateImageDataUnmanaged(const std::string& name, int32_t width, int32_t height,
                                                          bool alphaBlending, bool clear) override;
    boost::shared_ptr<ImageData> CreateImageDataFromBackBuffer() override { return boost::shared_ptr<ImageData>(); }
    void CacheSlice(const VertexBufferSlice& slice) override;
    virtual void UpdateProjection() { RestoreProjection(); }

    // Logs the first pending OpenGL error with `message`; true when there was one.
    static bool CheckOpenGLError(const char* message);
    void SetupTexturing(const VertexBufferSlice& slice);
    void RenderPolygons(const VertexBufferSlice& slice);
    void RenderLines(const VertexBufferSlice& slice);

    // Deletes a texture now on the thread that draws, else at the next scene.
    void DeleteTexture(uint32_t textureID);
    // Whether the window's back buffer cannot hold a picture of that size.
    bool IsLargerThanWindow(int32_t width, int32_t height) const;
    // Binds a frame buffer object that draws into the texture; false when
    // there is none (the drawing is then cut to the window).
    bool BindFramebuffer(uint32_t textureID);
    void UnbindFramebuffer();

    bool HasTextureRectangle() const { return m_HasTextureRectangle; }
    const CachedVertex* GetVertexCache() const { return m_VertexCache.get(); }
    float GetViewportWidth() const { return m_ViewportWidth; }
    float GetViewportHeight() const { return m_ViewportHeight; }

private:
    HWND GetWindowHandle() const;
    // The window's device context with the pixel format set; null when the
    // window cannot have it.
    static HDC PrepareWindow(HWND window);
    int32_t CreateContext();
    void FollowWindow();
    // The window's client area: the back buffer.
    void GetClientSize(int32_t& width, int32_t& height) const;
    // Where a scene of the size goes: a drawing into an image 1:1, the back
    // buffer's over the client area as the game window maps it.
    struct Placement {
        int32_t viewportWidth = 0, viewportHeight = 0;
        float projectionWidth = 0.0f, projectionHeight = 0.0f;
        float offsetX = 0.0f, offsetY = 0.0f;
        int32_t barWidth = 0, barHeight = 0;
    };
    Placement GetPlacement(float width, float height) const;
    // Around a picture that does not fill the client area.
    void ShowBars(const Placement& placement);
    void DeleteQueuedTextures();

    float m_ViewportWidth = 0.0f;
    float m_ViewportHeight = 0.0f;
    bool m_UseProjectionSize = false;
    float m_ProjectionWidth = 0.0f;
    float m_ProjectionHeight = 0.0f;
    uint32_t m_TextureMode;
    bool m_AlphaBlending = false;
    bool m_Texturing = false;
    std::unique_ptr<CachedVertex[]> m_VertexCache;
    int32_t m_NumberCachedVertices = 0;
    HWND m_Window = nullptr;
    HDC m_DC = nullptr;
    HGLRC m_RC = nullptr;
    bool m_HasTextureRectangle = false;
    uint32_t m_Framebuffer = 0;
    // The thread that holds the context, and textures let go elsewhere.
    std::mutex m_TextureMutex;
    std::thread::id m_ContextThread;
    std::vector<uint32_t> m_DeletedTextures;
};

}  // namespace KX2
