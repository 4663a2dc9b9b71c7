/*
 * Drives a Direct3D 9 device for the renderer: it builds the orthographic projection, brackets
 * each scene, presents it, and turns each vertex buffer slice into device draw calls. Blend
 * factors, alpha blending, the texture stage combiner and the bound texture are cached in members
 * and are sent to the device only when they change. SetDefaultRenderStates must therefore run
 * after the device is set up, so that those caches start from known values.
 * RenderVertexBufferSlice applies blend mode, alpha and texture stage mode first, then draws, then
 * adds the vertex and primitive counts to the frame statistics. In full screen with an offset,
 * EndScene fills bars around the game area with colour 0 before ending the scene.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/framework/CustomCursor.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/graphics/D3DHelpers.h"
#include "engine/graphics/ImageDataD3D.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/RendererD3D.h"
#include "engine/graphics/VertexBufferSlice.h"

namespace KX2 {

namespace {

const Color kOpaqueBlack(1.0f, 0.0f, 0.0f, 0.0f);

// The combiner of texture stage 0 in each stage mode: operation and first
// argument, for colour and for alpha. The second arguments stay the diffuse
// colour.
struct StagePair {
    DWORD operation;
    DWORD argument;
    // Pairs differ when either the operation or the argument differs; SetTextureStageMode uses
    // this to skip stage state calls that would change nothing.
    bool operator!=(const StagePair& other) const {
        return operation != other.operation || argument != other.argument;
    }
};
// Indexed by stage mode: 0 is an alpha-only texture with colour from the diffuse, 1 is a colour
// texture modulated with the diffuse, and 2 is no texture, so diffuse only.
const StagePair kColorPairs[] = {
    {D3DTOP_SELECTARG1, D3DTA_DIFFUSE}, {D3DTOP_MODULATE, D3DTA_TEXTURE}, {D3DTOP_SELECTARG1, D3DTA_DIFFUSE}};
// Alpha per mode: modes 0 and 1 both modulate the texture's alpha with the diffuse, and mode 2
// takes the diffuse alpha alone.
const StagePair kAlphaPairs[] = {
    {D3DTOP_MODULATE, D3DTA_TEXTURE}, {D3DTOP_MODULATE, D3DTA_TEXTURE}, {D3DTOP_SELECTARG1, D3DTA_DIFFUSE}};

}  // namespace

// Maps x from 0..width to clip space −1..1 and y from 0..height to 1..−1, shifted by the offset; z
// and w pass through. Example: width 800 and offset 0 map x 0 to −1, x 400 to 0 and x 800 to 1;
// with offsetX 80, x 0 maps to 2·80/800 − 1 = −0.8.
void RendererD3D::BuildProjectionMatrix(D3DMATRIX& matrix, float width, float height, float offsetX,
                                        float offsetY) {
    // Starts from all zeros, so only the diagonal and translation entries set below are non-zero.
    matrix = D3DMATRIX{};
    matrix._11 = static_cast<float>(2.0 / width);
    matrix._22 = static_cast<float>(-2.0 / height);
    matrix._33 = 1.0f;
    matrix._41 = 2.0f * offsetX / width - 1.0f;
    matrix._42 = 1.0f - 2.0f * offsetY / height;
    matrix._44 = 1.0f;
}

void RendererD3D::UpdateProjection() {
    // The projection spans the back buffer size times the scale, that is, back buffer pixels in
    // game units; for example, 1000 pixels at scale 0.8 give 800 units.
    BuildProjectionMatrix(m_Projection, static_cast<float>(GetBackBufferWidth()) * m_ScaleX,
                          static_cast<float>(GetBackBufferHeight()) * m_ScaleY, m_OffsetX, m_OffsetY);
    RestoreProjection();
}

// World and view go back to identity together with the stored projection, which also undoes any
// projection set by SetProjectionSize.
void RendererD3D::RestoreProjection() {
    if (!m_Device) return;
    m_Device->SetTransform(D3DTS_WORLD, &m_Identity);
    m_Device->SetTransform(D3DTS_VIEW, &m_Identity);
    m_Device->SetTransform(D3DTS_PROJECTION, &m_Projection);
}

// Sets a projection with no offset and no scale of its own; m_Projection is left untouched, so
// RestoreProjection can return to it.
void RendererD3D::SetProjectionSize(float width, float height) {
    if (!m_Device) return;
    D3DMATRIX projection;
    BuildProjectionMatrix(projection, width, height, 0.0f, 0.0f);
    m_Device->SetTransform(D3DTS_PROJECTION, &projection);
}

void RendererD3D::SetDefaultRenderStates() {
    // The caches are written before the device check, so the change tests in SetRenderBlendMode,
    // SetAlphaBlending and SetTextureStageMode start from fixed values even without a device.
    m_TextureStageMode = 1;
    m_AlphaBlendEnabled = true;
    m_SrcBlend = D3DBLEND_SRCALPHA;
    m_DestBlend = D3DBLEND_INVSRCALPHA;
    m_AlphaBlendOp = D3DBLENDOP_MAX;
    m_SeparateAlphaBlend = false;
    if (!m_Device) return;
    SetBaseRenderStates(m_Device);
    Clear(kOpaqueBlack, kClear_Color | kClear_Depth);
    // Reads back what the device actually holds after the base states. Separate alpha counts as on
    // only when the device reports it on and separate alpha blending is enabled; the alpha blend
    // op cache takes the device's value.
    DWORD value = FALSE;
    m_Device->GetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, &value);
    m_SeparateAlphaBlend = value == TRUE && m_SeparateAlphaBlending;
    value = D3DBLENDOP_MAX;
    m_Device->GetRenderState(D3DRS_BLENDOPALPHA, &value);
    m_AlphaBlendOp = static_cast<int32_t>(value);
    // No vertex shader, so the fixed-function pipeline transforms vertices with the matrices set
    // above.
    m_Device->SetVertexShader(nullptr);
}

void RendererD3D::BeginScene() {
    if (!m_Device) return;
    // Each scene clears only depth; colour is cleared only by slices of the clear type.
    Clear(kOpaqueBlack, kClear_Depth);
    m_Device->BeginScene();
}

bool RendererD3D::EndScene() {
    if (!m_Device) return false;
    // Bars and the cursor are handled only while drawing into the main render target, not into an
    // image.
    if (m_CurrentRenderTarget && m_CurrentRenderTarget == m_MainRenderTarget) {
        IDirect3DSurface9* surface = nullptr;
        if (!IsWindowed() && (m_OffsetX > 0.0f || m_OffsetY > 0.0f) &&
            SUCCEEDED(m_Device->GetRenderTarget(0, &surface))) {
            const LONG width = m_DisplayMode.m_Width;
            const LONG height = m_DisplayMode.m_Height;
            // The offset is converted from game units back to pixels and rounded up, so no sliver
            // is left unfilled: offsetX 40 at scaleX 0.8 gives a 50-pixel bar on each side.
            const LONG barWidth = std::max<LONG>(0, static_cast<LONG>(std::ceil(m_OffsetX / m_ScaleX)));
            if (barWidth > 0 && height > 0) {
                const RECT left{0, 0, barWidth, height};
                const RECT right{width - barWidth, 0, width, height};
                m_Device->ColorFill(surface, &left, 0);
                m_Device->ColorFill(surface, &right, 0);
            }
            // barHeight is not clamped at zero; the > 0 test below skips negative values. The top
            // and bottom bars span only between the side bars, so the corners are not filled
            // twice.
            const LONG barHeight = static_cast<LONG>(std::ceil(m_OffsetY / m_ScaleY));
            if (barHeight > 0 && width - barWidth > 0) {
                const RECT top{barWidth, 0, width - barWidth, barHeight};
                const RECT bottom{barWidth, height - barHeight, width - barWidth, height};
                m_Device->ColorFill(surface, &top, 0);
                m_Device->ColorFill(surface, &bottom, 0);
            }
            surface->Release();
        }
        const boost::shared_ptr<GameWindow> window = GetGameWindow();
        if (window && window->IsCustomCursorActive()) m_Device->ShowCursor(TRUE);
    }
    m_Device->EndScene();
    // The context that drew this scene is still in use: the render task
    // resets a lost device before the next frame.
    return !CheckDeviceLost();
}

void RendererD3D::Flip() {
    Renderer::Flip();
    // With present disabled, nothing is presented and no message is sent.
    if (!m_PresentEnabled) return;
    if (m_Device) {
        const HRESULT result = m_Device->Present(nullptr, nullptr, nullptr, nullptr);
        if (FAILED(result)) {
            KX2_LOG(LOG_ERROR, "Device present error: %s", DXGetErrorString9(result));
        } else {
            // Only a successful present flips m_FirstBackBufferActive, so the flag follows which
            // back buffer is in front.
            m_FirstBackBufferActive = !m_FirstBackBufferActive;
        }
    }
    if (m_MessageSender) m_MessageSender->SendMessage(Message(MSG_PRESENT_FAILED));
}

// Maps a blend mode to source and destination factors: 0 and 6 are normal alpha blending, 1 is
// additive by alpha, 2 is plain additive, 3 multiplies by the destination, and 4 and 5 copy. Mode
// 6 also asks for separate alpha blending when that is switched on. An unknown mode logs an error,
// keeps the current factors and turns separate alpha off.
void RendererD3D::SetRenderBlendMode(int32_t blendMode) {
    // With the one-blend-mode switch on, every slice blends as mode 0.
    if (m_UseOneBlendMode) blendMode = 0;
    int32_t source = m_SrcBlend;
    int32_t destination = m_DestBlend;
    bool separate = false;
    switch (blendMode) {
        case 0:
            source = D3DBLEND_SRCALPHA;
            destination = D3DBLEND_INVSRCALPHA;
            break;
        case 1:
            source = D3DBLEND_SRCALPHA;
            destination = D3DBLEND_ONE;
            break;
        case 2:
            source = D3DBLEND_ONE;
            destination = D3DBLEND_ONE;
            break;
        case 3:
            source = D3DBLEND_DESTCOLOR;
            destination = D3DBLEND_ZERO;
            break;
        case 4:
        case 5:
            source = D3DBLEND_ONE;
            destination = D3DBLEND_ZERO;
            break;
        case 6:
            source = D3DBLEND_SRCALPHA;
            destination = D3DBLEND_INVSRCALPHA;
            separate = m_SeparateAlphaBlending;
            break;
        default:
            KX2_ERROR("Illegal blend mode.");
            break;
    }
    // Each state is sent only when it differs from its cached value, so the caches must mirror the
    // device.
    if (!m_Device) return;
    if (source != m_SrcBlend) {
        m_SrcBlend = source;
        m_Device->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(source));
    }
    if (destination != m_DestBlend) {
        m_DestBlend = destination;
        m_Device->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(destination));
    }
    if (separate != m_SeparateAlphaBlend) {
        m_SeparateAlphaBlend = separate;
        const HRESULT result = m_Device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, separate ? TRUE : FALSE);
        if (FAILED(result)) {
            KX2_LOG(LOG_ERROR, "ERROR: SetRenderState - D3DRS_SEPARATEALPHABLENDENABLE, errorID: %d",
                    static_cast<int>(result));
        }
    }
    // Separate alpha blending uses the maximum as the alpha blend op; this state is not set back
    // when separate blending turns off.
    if (separate && m_AlphaBlendOp != D3DBLENDOP_MAX) {
        m_AlphaBlendOp = D3DBLENDOP_MAX;
        const HRESULT result = m_Device->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX);
        if (FAILED(result)) {
            KX2_LOG(LOG_ERROR, "ERROR: SetRenderState - D3DRS_BLENDOPALPHA, errorID: %d", static_cast<int>(result));
        }
    }
}

void RendererD3D::SetAlphaBlending(bool on) {
    // The cache is updated even without a device, so a later device starts from the recorded
    // value.
    if (on == m_AlphaBlendEnabled) return;
    m_AlphaBlendEnabled = on;
    if (m_Device) m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? TRUE : FALSE);
}

void RendererD3D::SetTextureStageState(D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (m_Device) m_Device->SetTextureStageState(0, state, value);
}

// Example: going from mode 0 to mode 1 sends the colour pair, because SELECTARG1/DIFFUSE differs
// from MODULATE/TEXTURE. Both alpha pairs modulate with the texture, so no alpha state call is
// made.
void RendererD3D::SetTextureStageMode(const VertexBufferSlice& slice) {
    // No texture gives mode 2, an alpha-only texture gives mode 0, and any other texture gives
    // mode 1.
    const int32_t mode = !slice.texture ? 2 : (slice.texture->IsAlphaOnly() ? 0 : 1);
    if (mode == m_TextureStageMode) return;
    const int32_t previous = m_TextureStageMode;
    m_TextureStageMode = mode;
    if (kColorPairs[mode] != kColorPairs[previous]) {
        SetTextureStageState(D3DTSS_COLOROP, kColorPairs[mode].operation);
        SetTextureStageState(D3DTSS_COLORARG1, kColorPairs[mode].argument);
    }
    if (kAlphaPairs[mode] != kAlphaPairs[previous]) {
        SetTextureStageState(D3DTSS_ALPHAOP, kAlphaPairs[mode].operation);
        SetTextureStageState(D3DTSS_ALPHAARG1, kAlphaPairs[mode].argument);
    }
}

void RendererD3D::SetTexture(const boost::shared_ptr<ImageData>& texture) {
    if (!m_UseOneTexture) return;
    // An image that is not an ImageDataD3D binds a null texture to stage 0.
    auto* data = dynamic_cast<ImageDataD3D*>(texture.get());
    // A picture flushed and restored since it was bound has a new texture.
    IDirect3DTexture9* deviceTexture = data ? data->GetTexture() : nullptr;
    if (texture == m_CurrentTexture && deviceTexture == m_BoundTexture) return;
    // The last use time is touched only when a bind actually happens.
    if (texture) texture->UpdateLastUseTime();
    if (m_Device) m_Device->SetTexture(0, deviceTexture);
    m_BoundTexture = deviceTexture;
    Renderer::SetTexture(texture);
}

void RendererD3D::SetRenderTarget(const boost::shared_ptr<iRenderTarget>& renderTarget) {
    if (renderTarget == m_CurrentRenderTarget) return;
    // A buffer whose surface is gone is restored before binding; if restore yields no surface, the
    // device keeps its current target.
    if (auto* buffer = dynamic_cast<BufferD3D*>(renderTarget.get()); buffer && m_Device) {
        if (!buffer->GetSurface()) buffer->Restore();
        if (buffer->GetSurface()) m_Device->SetRenderTarget(0, buffer->GetSurface());
    }
    Renderer::SetRenderTarget(renderTarget);
}

void RendererD3D::Clear(const Color& color, int32_t flags) {
    DWORD d3dFlags = 0;
    if (flags & kClear_Color) d3dFlags |= D3DCLEAR_TARGET;
    // Depth is cleared only when a z-buffer is in use; with nothing left to clear, no device call
    // is made. Depth clears to 1.0 and stencil to 0.
    if ((flags & kClear_Depth) && m_UseZBuffer) d3dFlags |= D3DCLEAR_ZBUFFER;
    if (d3dFlags == 0 || !m_Device) return;
    Color packed = color;
    const uint32_t argb = packed.GetARGB();
    if (m_Device->Clear(0, nullptr, d3dFlags, argb, 1.0f, 0) != D3D_OK) {
        KX2_ERROR("D3D Clear failed.");
        KX2_LOG(LOG_ERROR, "Clear(0, NULL, D3DCLEAR_TARGET, %d, 1.0f, 0)", static_cast<int>(static_cast<int32_t>(argb)));
    }
}

void RendererD3D::RenderVertexBufferSlice(const VertexBufferSlice& slice) {
    // Nothing is drawn or counted while the device is lost.
    if (IsDeviceLost() || !m_Device) return;
    if (slice.type == kSliceType_Clear) {
        Clear(slice.color, kClear_Color);
        return;
    }
    // States are applied even with present disabled, so the caches keep following the slices;
    // drawing stops right after.
    SetRenderBlendMode(slice.blendMode);
    SetAlphaBlending(slice.alpha);
    SetTextureStageMode(slice);
    if (!m_PresentEnabled) return;
    // Counts below a whole primitive draw nothing.
    const auto less = [](uint32_t count, uint32_t by) { return count > by ? count - by : 0u; };
    uint32_t primitives = 0;
    if (slice.type == kSliceType_Triangles) {
        // A picture still being written is not drawn half done.
        if (!(slice.texture && slice.texture->IsLocked())) {
            SetTexture(slice.texture);
            switch (slice.primitive) {
                case kSlicePrimitive_List:
                    // Every three indices make one triangle: 7 indices give 2 triangles, and the
                    // seventh index is dropped.
                    primitives = slice.indexCount / 3;
                    if (primitives > 0) {
                        m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, slice.firstVertex, slice.vertexCount,
                                                       slice.firstIndex, primitives);
                    }
                    break;
                case kSlicePrimitive_Strip:
                case kSlicePrimitive_Fan:
                    // Strips and fans: n vertices give n − 2 triangles, so 5 give 3 and fewer than
                    // 3 give none.
                    primitives = less(slice.vertexCount, 2);
                    if (primitives > 0) {
                        m_Device->DrawPrimitive(
                            slice.primitive == kSlicePrimitive_Strip ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLEFAN,
                            slice.firstVertex, primitives);
                    }
                    break;
                default:
                    break;
            }
        }
    } else if (slice.type == kSliceType_Lines) {
        if (slice.primitive == kSlicePrimitive_List) {
            // A line list of 5 vertices gives 2 segments; a line strip of n vertices gives n − 1,
            // so 4 give 3.
            primitives = slice.vertexCount / 2;
            if (primitives > 0) m_Device->DrawPrimitive(D3DPT_LINELIST, slice.firstVertex, primitives);
        } else if (slice.primitive == kSlicePrimitive_Strip) {
            primitives = less(slice.vertexCount, 1);
            if (primitives > 0) m_Device->DrawPrimitive(D3DPT_LINESTRIP, slice.firstVertex, primitives);
        } else {
            KX2_ASSERT(false, "This mode is not supported!");
        }
    } else {
        KX2_ERROR("Illegal slice type.");
    }
    // Vertices are counted even when nothing was drawn, because the texture was locked or there
    // were too few vertices; primitives count only what was drawn.
    m_StatVertices += static_cast<int32_t>(slice.vertexCount);
    m_StatPolygons += static_cast<int32_t>(primitives);
}

// Hands the cursor's current frame to the device cursor, using the top level of its texture and
// the cursor's hot spot. It does nothing without a device, a window, an active custom cursor or a
// Direct3D texture.
void RendererD3D::RestoreCustomCursor() {
    const boost::shared_ptr<GameWindow> window = GetGameWindow();
    if (!m_Device || !window || !window->IsCustomCursorActive()) return;
    const boost::shared_ptr<CustomCursor> cursor = window->GetCustomCursor();
    const boost::shared_ptr<ImageFrame> frame = cursor ? cursor->GetCurrentFrame() : boost::shared_ptr<ImageFrame>();
    auto* data = frame ? dynamic_cast<ImageDataD3D*>(frame->GetImageData().get()) : nullptr;
    IDirect3DTexture9* texture = data ? data->GetTexture() : nullptr;
    if (!texture) return;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(texture->GetSurfaceLevel(0, &surface)) ||
        FAILED(m_Device->SetCursorProperties(static_cast<UINT>(cursor->GetHotSpotX()),
                                             static_cast<UINT>(cursor->GetHotSpotY()), surface))) {
        KX2_ERROR("Coudn't set the custom cursor");
    }
    // GetSurfaceLevel adds a reference, which is released whether or not the cursor was set.
    if (surface) surface->Release();
}

}  // namespace KX2
