#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/framework/iMessageListener.h"

namespace KX2 {

class Color;
class DebugMenu;
class GameWindow;
class Graphics;
class Image;
class ImageData;
class ImageManager;
class IndexBuffer;
class VertexBuffer;
class VertexBufferSlice;
class iRenderTarget;

// Largest texture side the engine creates (labels check their buffers too).
constexpr int32_t MAX_TEXTURE_WIDTH = 1024;
constexpr int32_t MAX_TEXTURE_HEIGHT = 1024;

// Initialize and Reset results; GetErrorText gives their texts.
enum eRendererError : int32_t {
    kRendererError_None = 0,
    kRendererError_Unknown = 1,
    kRendererError_NoDLL = 2,
    kRendererError_NoWindow = 3,
    kRendererError_NoCreateFunction = 4,
    kRendererError_ReinitializeFailed = 5,
    kRendererError_CreateObjectFailed = 6,
    kRendererError_NoAdapters = 7,
    kRendererError_NoDisplayMode = 8,
    kRendererError_NoHardwareAcceleration = 9,
    kRendererError_TextureSizeTooSmall = 10,
    kRendererError_NoFittingDisplayMode = 11,
    kRendererError_NoAdapterID = 12,
    kRendererError_CreateDeviceFailed = 13,
    kRendererError_NullDevice = 14,
};

// Clear flags.
enum eClearFlags : int32_t {
    kClear_Color = 1,
    kClear_Depth = 2,
};

// The interface of the two renderers and what they share: the switches of
// the debug page, the device capabilities, the two batch buffers every frame
// is drawn from, the main and current render targets, the current texture,
// the frame statistics and the texture-size rules.
//
// A renderer creates its buffers (m_VertexCount vertices and
// m_VertexCount * 3 / 2 indices) and its main render target in Initialize,
// hands the target to SetMainRenderTarget, and sets m_IsInitialized.
class Renderer : public BaseObject, public iMessageListener {
public:
    Renderer(const boost::shared_ptr<ImageManager>& imageManager, const boost::shared_ptr<GameWindow>& gameWindow);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // 0 on success, else one of eRendererError.
    virtual int32_t Initialize() = 0;
    // Recovers a lost device; 0 on success.
    virtual int32_t Reset() = 0;
    virtual void SetProjectionSize(float width, float height) = 0;
    virtual void RestoreProjection() = 0;
    virtual void BeginScene() = 0;
    virtual bool EndScene() = 0;
    // Presents the frame. The base takes the pending screenshot or movie
    // frame first; renderers call it before they present.
    virtual void Flip();
    virtual int32_t Reinitialize() = 0;
    virtual bool IsDeviceLost() = 0;
    virtual bool CheckDeviceLost() = 0;
    virtual void SetDeviceLost() = 0;
    // Keeps the target and a new drawing context for it; null drops both.
    virtual void SetMainRenderTarget(const boost::shared_ptr<iRenderTarget>& renderTarget);
    virtual bool ActivateMainBackBuffer() { return false; }
    virtual void SetRenderBlendMode(int32_t blendMode) = 0;
    virtual void SetAlphaBlending(bool on) = 0;
    // Setting the current target again is reported; implementations check
    // that first, then call this, which selects the projection.
    virtual void SetRenderTarget(const boost::shared_ptr<iRenderTarget>& renderTarget);
    virtual void SetTexture(const boost::shared_ptr<ImageData>& texture) { m_CurrentTexture = texture; }
    // Flags of eClearFlags.
    virtual void Clear(const Color& color, int32_t flags) = 0;
    virtual void RenderVertexBufferSlice(const VertexBufferSlice& slice) = 0;
    // Null when refused (too large, out of memory). Called from the
    // resource loader thread too.
    virtual boost::shared_ptr<ImageData> CreateImageDataManaged(const std::string& name, int32_t width,
                                                                int32_t height, bool clear) = 0;
    // Image data that is also an iRenderTarget.
    virtual boost::shared_ptr<ImageData> CreateImageDataUnmanaged(const std::string& name, int32_t width,
                                                                  int32_t height, bool alphaBlending, bool clear) = 0;
    virtual boost::shared_ptr<ImageData> CreateImageDataFromBackBuffer() = 0;
    // Called for each slice right after its vertices were written.
    virtual void CacheSlice(const VertexBufferSlice& slice) { static_cast<void>(slice); }
    virtual void FlushManagedTextures() {}
    // Builds the "[R] Renderer >" page.
    virtual void SetDebugMenu(DebugMenu* debugMenu);
    // Bytes of device memory, negative when given back.
    virtual void AddVideoMemoryUsage(int32_t bytes);
    virtual void RestoreCustomCursor() {}

    void OnMessage(const Message& message) override;
    // A command of the renderer's debug page, by the item's name; false for
    // a command of someone else's.
    bool RunDebugCommand(const std::string& command);

    // Drops the buffers, targets, context and texture (application clean-up).
    void ReleaseResources();
    // Whether the engine creates a texture of that size; logs why not when asked.
    static bool CheckMaxTextureSize(int32_t width, int32_t height, bool report);
    // The texture size that holds a picture of that size on this device.
    void AdjustTextureSize(int32_t& width, int32_t& height) const;
    // One-frame images over new image data.
    boost::shared_ptr<Image> CreateImageManaged(const std::string& name, int32_t width, int32_t height);
    boost::shared_ptr<Image> CreateImageUnmanaged(const std::string& name, int32_t width, int32_t height);
    // A failed lock or unlock marks the device lost.
    bool LockVertexBuffer(bool discard);
    bool UnlockVertexBuffer();
    bool LockIndexBuffer(bool discard);
    bool UnlockIndexBuffer();
    bool IsCurrentTexture(const boost::shared_ptr<ImageData>& texture) const { return texture == m_CurrentTexture; }
    // Hands the last frame's statistics to the debug menu while they are shown.
    void LogStatistics();
    // The lines LogStatistics shows.
    std::vector<std::string> GetStatisticsLines() const;
    // The frame counters back to 0, at the start of a frame.
    void ResetFrameStatistics();
    // Records one draw call of RenderSlices: `slices` joined into it.
    void CountDrawCall(uint32_t slices, uint32_t vertices);
    static std::string GetErrorText(int32_t code);

    const boost::shared_ptr<ImageManager>& GetImageManager() const { return m_ImageManager; }
    boost::shared_ptr<GameWindow> GetGameWindow() const { return m_GameWindow.lock(); }
    const boost::shared_ptr<Graphics>& GetMainGraphics() const { return m_MainGraphics; }
    const boost::shared_ptr<iRenderTarget>& GetMainRenderTarget() const { return m_MainRenderTarget; }
    const boost::shared_ptr<iRenderTarget>& GetCurrentRenderTarget() const { return m_CurrentRenderTarget; }
    const boost::shared_ptr<ImageData>& GetCurrentTexture() const { return m_CurrentTexture; }
    const boost::shared_ptr<VertexBuffer>& GetVertexBuffer() const { return m_VertexBuffer; }
    const boost::shared_ptr<IndexBuffer>& GetIndexBuffer() const { return m_IndexBuffer; }
    DebugMenu* GetDebugMenu() const { return m_DebugMenu; }
    bool IsInitialized() const { return m_IsInitialized; }
    bool IsPresentEnabled() const { return m_PresentEnabled; }
    bool IsDrawEnabled() const { return m_DrawEnabled; }
    bool UseOneBlendMode() const { return m_UseOneBlendMode; }
    bool UseOneTexture() const { return m_UseOneTexture; }
    bool IsBufferSlicesEnabled() const { return m_BufferSlices; }
    bool IsShowRenderStats() const { return m_ShowRenderStats; }
    bool HasSeparateAlphaBlending() const { return m_SeparateAlphaBlending; }
    bool IsVSync() const { return m_VSync; }
    bool IsSimulateOutOfMemory() const { return m_SimulateOutOfMemory; }
    bool UsePower2Textures() const { return m_Power2Textures; }
    bool UseSquareTextures() const { return m_SquareTextures; }
    bool IsWidescreenContent() const { return m_WidescreenContent; }
    void SetWidescreenContent(bool widescreen) { m_WidescreenContent = widescreen; }
    bool IsAlwaysPad() const { return m_AlwaysPad; }
    void SetAlwaysPad(bool alwaysPad) { m_AlwaysPad = alwaysPad; }
    bool UseZBuffer() const { return m_UseZBuffer; }
    int32_t GetVertexCount() const { return m_VertexCount; }
    // Clamped to 1 .. kMaxIndexedVertices, so that 16-bit indices never wrap.
    void SetVertexCount(int32_t vertexCount);
    uint32_t GetVideoMemoryUsage() const { return m_VideoMemoryUsage; }
    uint32_t GetMaxVideoMemoryUsage() const { return m_MaxVideoMemoryUsage; }
    int32_t GetScreenshotMode() const { return m_ScreenshotMode; }

    // This frame's counters; the renderers add to vertices and polygons.
    int32_t m_StatVertices = 0;
    int32_t m_StatPolygons = 0;
    int32_t m_StatLines = 0;
    int32_t m_StatMaxBufferedSlices = 0;
    int32_t m_StatMaxBufferedVertices = 0;
    int32_t m_StatBufferedSlices = 0;
    int32_t m_StatUnbufferedSlices = 0;

protected:
    // A status text for the developer, in the debug menu's message box; the
    // log keeps it when there is no menu.
    virtual void ShowStatus(const std::string& text);
    // One line of the debug menu's debug text.
    virtual void AddDebugLine(const std::string& line);

    bool m_PresentEnabled = true;
    bool m_DrawEnabled = true;
    bool m_UseOneBlendMode = false;
    bool m_UseOneTexture = true;
    bool m_BufferSlices = true;
    bool m_ShowRenderStats = false;
    DebugMenu* m_DebugMenu = nullptr;
    bool m_IsInitialized = false;
    bool m_SeparateAlphaBlending = true;
    bool m_VSync = true;
    bool m_SimulateOutOfMemory = false;
    bool m_Power2Textures = false;
    bool m_SquareTextures = false;
    bool m_WidescreenContent = false;
    bool m_AlwaysPad = false;
    bool m_UseZBuffer = false;
    boost::shared_ptr<iRenderTarget> m_MainRenderTarget;
    boost::shared_ptr<VertexBuffer> m_VertexBuffer;
    boost::shared_ptr<IndexBuffer> m_IndexBuffer;
    int32_t m_MaxTextureWidth = 1024;
    int32_t m_MaxTextureHeight = 1024;
    int32_t m_VertexCount = 40000;
    uint32_t m_VideoMemoryUsage = 0;
    uint32_t m_MaxVideoMemoryUsage = 0;
    int32_t m_ScreenshotMode = 0;
    int32_t m_MovieFrame = 1;
    bool m_ScreenshotAsWallpaper = false;
    std::string m_ScreenshotPath;
    boost::shared_ptr<iRenderTarget> m_CurrentRenderTarget;
    boost::shared_ptr<ImageData> m_CurrentTexture;
    boost::shared_ptr<Graphics> m_MainGraphics;
    boost::shared_ptr<ImageManager> m_ImageManager;
    boost::weak_ptr<GameWindow> m_GameWindow;
};

}  // namespace KX2
