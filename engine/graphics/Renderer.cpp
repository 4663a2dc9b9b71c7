/*
 * Implements the renderer behaviour both device renderers share. It keeps the image manager, a
 * non-owning link to the game window, the render targets and the batch buffers. Switching targets
 * chooses the matching projection, and a failed buffer lock or unlock marks the device lost
 * through the derived class. Window messages trigger a device Reset, and texture sizes are checked
 * against fixed limits and rounded to the device's size rules.
 */
#include "engine/graphics/Renderer.h"

#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/framework/DebugMenuItem.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/VertexBuffer.h"
#include "engine/graphics/iRenderTarget.h"

namespace KX2 {

namespace {

// The smallest power of two that is at least `side`; 1 for sides up to 1.
int32_t PowerOfTwoAtLeast(int32_t side) {
    // Doubling stops once power passes 2^29, so the result is at most 2^30 and never overflows.
    // For example, 600 gives 1024, 1024 stays 1024, and 0 or negative sides give 1.
    int32_t power = 1;
    while (power < side && power <= (1 << 29)) power <<= 1;
    return power;
}

// Locks or unlocks a batch buffer; a failure means the device was lost.
template <class Operation>
bool ChangeLock(Renderer& renderer, bool present, Operation operation) {
    // A missing buffer fails without marking the device lost; only a failed operation does.
    if (!present) return false;
    if (operation()) return true;
    renderer.SetDeviceLost();
    return false;
}

}  // namespace

Renderer::Renderer(const boost::shared_ptr<ImageManager>& imageManager,
                   const boost::shared_ptr<GameWindow>& gameWindow)
    : m_ImageManager(imageManager), m_GameWindow(gameWindow) {}

Renderer::~Renderer() = default;

void Renderer::SetMainRenderTarget(const boost::shared_ptr<iRenderTarget>& renderTarget) {
    m_MainRenderTarget = renderTarget;
    // The drawing context is created from the target here, so context and target change together;
    // null leaves neither.
    m_MainGraphics = renderTarget ? renderTarget->CreateGraphics() : boost::shared_ptr<Graphics>();
}

void Renderer::SetRenderTarget(const boost::shared_ptr<iRenderTarget>& renderTarget) {
    KX2_ASSERT(renderTarget != m_CurrentRenderTarget, "");
    m_CurrentRenderTarget = renderTarget;
    // The main target gets the saved projection back, any other target gets a projection of its
    // own size, and null changes no projection.
    if (renderTarget == m_MainRenderTarget) {
        RestoreProjection();
    } else if (renderTarget) {
        SetProjectionSize(static_cast<float>(renderTarget->GetTargetWidth()),
                          static_cast<float>(renderTarget->GetTargetHeight()));
    }
}

void Renderer::AddVideoMemoryUsage(int32_t bytes) {
    // A negative count wraps to a large unsigned value, and the modular addition subtracts it;
    // e.g. 5000 plus -1000 leaves 4000. The maximum keeps the peak.
    m_VideoMemoryUsage += static_cast<uint32_t>(bytes);
    m_MaxVideoMemoryUsage = std::max(m_MaxVideoMemoryUsage, m_VideoMemoryUsage);
}

void Renderer::OnMessage(const Message& message) {
    switch (message.m_Id) {
        case MSG_FULLSCREEN_CHANGED:
        case MSG_RESTORED:
            Reset();
            break;
        case MSG_MINIMIZED_CHANGED: {
            // The window is held weakly and may be gone, in which case no reset happens; otherwise
            // only a fullscreen window resets.
            const boost::shared_ptr<GameWindow> window = m_GameWindow.lock();
            if (window && window->IsFullscreen()) Reset();
            break;
        }
        case MSG_CURSOR_CHANGED:
            RestoreCustomCursor();
            break;
        case MSG_DEBUG_MENU:
            // Every command of the page closes the menu, so that a screenshot
            // does not show it.
            if (const boost::shared_ptr<DebugMenuMessageData> data = message.GetData<DebugMenuMessageData>()) {
                // The item is marked handled only when RunDebugCommand recognises its name.
                if (data->m_Item != nullptr && RunDebugCommand(data->m_Item->GetName())) data->m_Item->m_Handled = true;
            }
            break;
        default:
            break;
    }
}

void Renderer::ReleaseResources() {
    m_VertexBuffer.reset();
    m_IndexBuffer.reset();
    m_MainRenderTarget.reset();
    m_MainGraphics.reset();
    m_CurrentTexture.reset();
    m_CurrentRenderTarget.reset();
}

// The fixed engine limits are checked, not the device's m_MaxTextureWidth. Width is tested first,
// so only one failure is logged.
bool Renderer::CheckMaxTextureSize(int32_t width, int32_t height, bool report) {
    if (width > MAX_TEXTURE_WIDTH) {
        if (report) {
            KX2_LOG(LOG_ERROR, "Trying to create a too-wide texture: %d (max width = %d)", width, MAX_TEXTURE_WIDTH);
        }
        return false;
    }
    if (height > MAX_TEXTURE_HEIGHT) {
        if (report) {
            KX2_LOG(LOG_ERROR, "Trying to create a too-tall texture: %d (max height = %d)", height,
                    MAX_TEXTURE_HEIGHT);
        }
        return false;
    }
    return true;
}

// Square textures take the larger side, rounded up when powers of two are also required. For
// example, 300 x 600 becomes 600 x 600 when square only, 1024 x 1024 with both, and 512 x 1024
// with powers of two only.
void Renderer::AdjustTextureSize(int32_t& width, int32_t& height) const {
    if (m_SquareTextures) {
        int32_t side = std::max(width, height);
        if (m_Power2Textures) side = PowerOfTwoAtLeast(side);
        width = side;
        height = side;
    } else if (m_Power2Textures) {
        width = PowerOfTwoAtLeast(width);
        height = PowerOfTwoAtLeast(height);
    }
}

boost::shared_ptr<Image> Renderer::CreateImageManaged(const std::string& name, int32_t width, int32_t height) {
    // Managed data is requested without clearing; the unmanaged variant asks for alpha blending
    // and no clear.
    return boost::shared_ptr<Image>(new Image(1, 1, CreateImageDataManaged(name, width, height, false)));
}

boost::shared_ptr<Image> Renderer::CreateImageUnmanaged(const std::string& name, int32_t width, int32_t height) {
    return boost::shared_ptr<Image>(new Image(1, 1, CreateImageDataUnmanaged(name, width, height, true, false)));
}

bool Renderer::LockVertexBuffer(bool discard) {
    // The assert reports a missing buffer; ChangeLock then returns false without touching the
    // device state.
    KX2_ASSERT(m_VertexBuffer != 0, "");
    return ChangeLock(*this, m_VertexBuffer != nullptr, [&] { return m_VertexBuffer->Lock(discard); });
}

bool Renderer::UnlockVertexBuffer() {
    KX2_ASSERT(m_VertexBuffer != 0, "");
    return ChangeLock(*this, m_VertexBuffer != nullptr, [&] { return m_VertexBuffer->Unlock(); });
}

bool Renderer::LockIndexBuffer(bool discard) {
    KX2_ASSERT(m_IndexBuffer != 0, "");
    return ChangeLock(*this, m_IndexBuffer != nullptr, [&] { return m_IndexBuffer->Lock(discard); });
}

bool Renderer::UnlockIndexBuffer() {
    KX2_ASSERT(m_IndexBuffer != 0, "");
    return ChangeLock(*this, m_IndexBuffer != nullptr, [&] { return m_IndexBuffer->Unlock(); });
}

void Renderer::SetVertexCount(int32_t vertexCount) {
    // Values outside the range are replaced and warned about; e.g. 0 becomes 1.
    const int32_t clamped = std::clamp(vertexCount, 1, kMaxIndexedVertices);
    if (clamped != vertexCount) {
        KX2_LOG(LOG_WARNING, "Vertex buffer size %d is outside 1 to %d (16-bit indices); using %d", vertexCount,
                kMaxIndexedVertices, clamped);
    }
    m_VertexCount = clamped;
}

std::string Renderer::GetErrorText(int32_t code) {
    static const char* const kTexts[] = {
        "None.",
        "Unknown error.",
        "DirectX DLL not found.\nPlease make sure DirectX 9 or higher is installed.",
        "No window handle.",
        "No DirectX create function.",
        "Re-initialization failed.",
        "Failed to create a DirectX object.",
        "Couldn't find any adapters.",
        "Getting the current adapter's display mode failed.",
        "No adapter supports hardware acceleration.\nPlease make DirectX and hardware acceleration are enabled on "
        "your computer.",
        "No adapter supports the minimum required texture size (1024x1024).",
        "No adapter can provide a fitting display mode.",
        "Could not read the adapter ID.",
        "Failed to create a DirectX device.",
        "The DirectX device was NULL.",
    };
    const int32_t count = static_cast<int32_t>(sizeof(kTexts) / sizeof(kTexts[0]));
    // Codes outside the table, such as -1 or 15, fall back to the unknown-error text; the table's
    // order follows eRendererError.
    return kTexts[code >= 0 && code < count ? code : kRendererError_Unknown];
}

}  // namespace KX2
