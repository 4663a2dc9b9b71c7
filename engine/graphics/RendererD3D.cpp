/*
 * Sets up the Direct3D 9 renderer and keeps its device alive. Initialize loads the library, lets
 * SetupDisplayMode pick the adapter and mode, reads the caps, fills the present parameters from
 * that mode and the window, creates a multithreaded device and passes it to PrepareNewDevice. The
 * mode is chosen in two rounds of ChooseDisplayMode: within each adapter, filtered by its desktop,
 * then among the adapter winners. Place then stores the offsets and scales for the chosen size.
 * Reset releases the device resources, marks the device lost and repeats these steps, so
 * m_DeviceLost stays true until a reset succeeds.
 */
#include "engine/graphics/RendererD3D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/framework/GameWindowWin32.h"
#include "engine/framework/MessageSender.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageDataD3D.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/VertexBufferD3D.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/win32/Win32Layer.h"

namespace KX2 {

namespace {

// Adapters whose textures are smaller than this cannot hold the engine's pictures.
constexpr DWORD kMinTextureSize = 1024;

// Null for no window or a window that is not a Win32 one; callers treat that as no window handle.
HWND WindowHandleOf(const boost::shared_ptr<GameWindow>& window) {
    const auto* win32 = dynamic_cast<const GameWindowWin32*>(window.get());
    return win32 ? win32->GetHandle() : nullptr;
}

// The first test that tells the two apart decides: 1 `a` wins, -1 `b` wins.
int32_t Prefer(bool a, bool b) { return a == b ? 0 : (a ? 1 : -1); }

// Whether `candidate` replaces `best` (a mode with a size) for `game`.
bool IsBetter(const DisplayMode& candidate, const DisplayMode& best, const DisplayMode& game,
              const DisplayMode* desktop) {
    const auto isAt = [](const DisplayMode& mode, int32_t width, int32_t height) {
        return mode.m_Width == width && mode.m_Height == height;
    };
    // Each following test runs only while the earlier ones tie, so their order is the ranking:
    // adapter, exact size, orientation, covering the game, fitting the desktop, aspect, then
    // nearness.
    int32_t decision = Prefer(candidate.m_Adapter == game.m_Adapter, best.m_Adapter == game.m_Adapter);
    // The exact game size wins only when both the desktop and the game have aspect class 0.
    if (decision == 0 && desktop && desktop->m_AspectClass == 0 && game.m_AspectClass == 0)
        decision = Prefer(isAt(candidate, game.m_Width, game.m_Height), isAt(best, game.m_Width, game.m_Height));
    if (decision == 0 && desktop)
        decision = Prefer(isAt(candidate, desktop->m_Width, desktop->m_Height),
                          isAt(best, desktop->m_Width, desktop->m_Height));
    // A mode whose orientation matches the game's beats one that does not.
    if (decision == 0)
        decision = Prefer(candidate.m_IsPortrait == game.m_IsPortrait, best.m_IsPortrait == game.m_IsPortrait);
    // Modes at least as wide and as tall as the game come first, so the game is not shrunk.
    if (decision == 0) decision = Prefer(candidate.m_Width >= game.m_Width, best.m_Width >= game.m_Width);
    if (decision == 0) decision = Prefer(candidate.m_Height >= game.m_Height, best.m_Height >= game.m_Height);
    // Without a desktop, as in the round across adapters, these tests are skipped.
    if (decision == 0 && desktop)
        decision = Prefer(candidate.m_Width <= desktop->m_Width, best.m_Width <= desktop->m_Width);
    if (decision == 0 && desktop)
        decision = Prefer(candidate.m_Height <= desktop->m_Height, best.m_Height <= desktop->m_Height);
    // The aspect is closer to the desktop's. It is skipped when the candidate is strictly larger
    // than best in both sides. Example: desktop 1920x1080 (1.778), candidate 1280x720 (1.778),
    // best 1280x1024 (1.25) give a difference of -0.528, so the candidate wins. Differences within
    // 0.001 count as a tie.
    if (decision == 0 && desktop && !(candidate.m_Width > best.m_Width && candidate.m_Height > best.m_Height)) {
        const auto aspect = [](const DisplayMode& mode) {
            return static_cast<float>(mode.m_Width) / static_cast<float>(mode.m_Height);
        };
        const float target = aspect(*desktop);
        const float difference = std::fabs(aspect(candidate) - target) - std::fabs(aspect(best) - target);
        if (std::fabs(difference) > 0.001f) decision = difference < 0.0f ? 1 : -1;
    }
    // The two arguments give 1 when the candidate is strictly nearer to the game width, -1 when
    // best is, and 0 when both are equally near.
    if (decision == 0)
        decision = Prefer(std::abs(candidate.m_Width - game.m_Width) < std::abs(best.m_Width - game.m_Width),
                          std::abs(best.m_Width - game.m_Width) < std::abs(candidate.m_Width - game.m_Width));
    if (decision == 0)
        decision = Prefer(std::abs(candidate.m_Height - game.m_Height) < std::abs(best.m_Height - game.m_Height),
                          std::abs(best.m_Height - game.m_Height) < std::abs(candidate.m_Height - game.m_Height));
    // A full tie keeps best, so among equal modes the earliest in the list stays.
    return decision > 0;
}

// A candidate must share the desktop's format and orientation. Aspect classes must match, except
// that classes 1 and 2 may stand in for each other.
bool Accepts(const DisplayMode& desktop, const DisplayMode& candidate) {
    if (candidate.m_Format != desktop.m_Format || candidate.m_IsPortrait != desktop.m_IsPortrait) return false;
    if (candidate.m_AspectClass == desktop.m_AspectClass) return true;
    const auto wide = [](int32_t aspectClass) { return aspectClass == 1 || aspectClass == 2; };
    return wide(candidate.m_AspectClass) && wide(desktop.m_AspectClass);
}

}  // namespace

RendererD3D::RendererD3D(const boost::shared_ptr<ImageManager>& imageManager,
                         const boost::shared_ptr<GameWindow>& gameWindow,
                         const boost::shared_ptr<MessageSender>& messageSender)
    : Renderer(imageManager, gameWindow), m_MessageSender(messageSender) {
    // m_Identity starts all zero, so setting the diagonal makes it the identity matrix.
    m_Identity._11 = m_Identity._22 = m_Identity._33 = m_Identity._44 = 1.0f;
}

RendererD3D::~RendererD3D() {
    // Resources go before the device and the device before the Direct3D object, since each was
    // made from the next.
    ReleaseDeviceResources();
    if (m_ImageManager) m_ImageManager->FlushUnmanagedImages();
    if (m_Device) m_Device->Release();
    m_Device = nullptr;
    if (m_D3D) m_D3D->Release();
    m_D3D = nullptr;
    m_D3DLibrary = false;
    m_MessageSender.reset();
}

int32_t RendererD3D::Initialize() {
    // Frames are shown in the window layer's SDL windows.
    D3D9Layer::SetWindowResolver(&Win32Layer::GetSdlWindow);
    // Each failing step returns its own error code and leaves the later members unset.
    m_D3DLibrary = D3D9Layer::LoadLibrary();
    if (!m_D3DLibrary) return kRendererError_NoDLL;
    const Direct3DCreate9Function create = D3D9Layer::GetCreateFunction();
    if (!create) return kRendererError_NoCreateFunction;
    m_D3D = create(D3D_SDK_VERSION);
    if (!m_D3D) return kRendererError_CreateObjectFailed;
    // SetupDisplayMode must run first: it fills m_DisplayMode, whose adapter the following calls
    // use.
    if (const int32_t code = SetupDisplayMode()) return code;

    const UINT adapter = static_cast<UINT>(m_DisplayMode.m_Adapter);
    D3DADAPTER_IDENTIFIER9 id{};
    if (FAILED(m_D3D->GetAdapterIdentifier(adapter, 0, &id))) return kRendererError_NoAdapterID;
    // The driver version packs four 16-bit parts. For example, a high part 0x00060014 prints as
    // 6.20 before the low part's two numbers.
    const uint32_t high = static_cast<uint32_t>(id.DriverVersion.HighPart);
    const uint32_t low = id.DriverVersion.LowPart;
    KX2_LOG(LOG_ALWAYS,
            "Adapter: %s, Driver: %s, Version: %d.%d.%d.%d, Vendor ID: %x, Device name: %s, Device ID: %x",
            id.Description, id.Driver, static_cast<int>(high >> 16), static_cast<int>(high & 0xFFFF),
            static_cast<int>(low >> 16), static_cast<int>(low & 0xFFFF), static_cast<unsigned>(id.VendorId),
            id.DeviceName, static_cast<unsigned>(id.DeviceId));
    // Caps that cannot be read are reported as having no fitting display mode.
    if (FAILED(m_D3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &m_Caps))) return kRendererError_NoFittingDisplayMode;
    m_MaxTextureWidth = static_cast<int32_t>(m_Caps.MaxTextureWidth);
    m_MaxTextureHeight = static_cast<int32_t>(m_Caps.MaxTextureHeight);
    // Present parameters need both the chosen mode and the window handle, so they come after the
    // mode and before CreateDevice.
    if (const int32_t code = SetupPresentParameters()) return code;

    m_Power2Textures = (m_Caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    if (m_Power2Textures) {
        KX2_LOG(LOG_ALWAYS, "%s",
                "Info: This graphics card only supports power-of-two texture sizes. (D3DPTEXTURECAPS_POW2)");
    }
    m_SquareTextures = (m_Caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    if (m_SquareTextures) {
        KX2_LOG(LOG_ALWAYS, "%s",
                "Info: This graphics card only supports square texture sizes. (D3DPTEXTURECAPS_SQUAREONLY)");
    }
    m_SeparateAlphaBlending = (m_Caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0;
    if (!m_SeparateAlphaBlending) {
        KX2_LOG(LOG_ALWAYS, "%s",
                "Info: This graphics card doen't support blending the alpha channel separately. "
                "(D3DPMISCCAPS_SEPARATEALPHABLEND)");
    }
    if (!(m_Caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP)) {
        KX2_LOG(LOG_ALWAYS, "%s",
                "Info: This graphics card doen't support various blend operations. (D3DPMISCCAPS_BLENDOP)");
    }

    // Hardware vertex processing only when the caps report hardware transform and lighting.
    const DWORD processing = (m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                             : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // The multithreaded flag lets the loader thread described for this class use the device
    // alongside the game thread.
    if (FAILED(m_D3D->CreateDevice(adapter, D3DDEVTYPE_HAL, m_PresentParameters.hDeviceWindow,
                                   D3DCREATE_MULTITHREADED | processing, &m_PresentParameters, &m_Device))) {
        // Cleared so the destructor releases nothing for a device that was never made.
        m_Device = nullptr;
        return kRendererError_CreateDeviceFailed;
    }
    PrepareNewDevice();
    m_IsInitialized = true;
    return kRendererError_None;
}

void RendererD3D::PrepareNewDevice() {
    // A new device starts on its first back buffer, so ActivateMainBackBuffer has nothing to flip.
    m_FirstBackBufferActive = true;
    SetDefaultRenderStates();
    UpdateProjection();
    CreateDeviceResources();
    RestoreCustomCursor();
}

bool RendererD3D::ChooseDisplayMode(const DisplayModeVector& modes, DisplayMode& result, const DisplayMode& game,
                                    const DisplayMode* desktop) {
    // A best without a positive size counts as none yet, so the first accepted candidate is taken
    // without comparison.
    DisplayMode best;
    for (const DisplayMode& candidate : modes) {
        if (desktop && !Accepts(*desktop, candidate)) continue;
        if (best.m_Width <= 0 || best.m_Height <= 0 || IsBetter(candidate, best, game, desktop)) best = candidate;
    }
    // Empty input, or every mode rejected by Accepts, returns false with result untouched.
    if (best.m_Width <= 0 || best.m_Height <= 0) return false;
    result = best;
    return true;
}

int32_t RendererD3D::SetupDisplayMode() {
    if (!m_D3D) return kRendererError_NoAdapters;
    const int32_t adapterCount = static_cast<int32_t>(m_D3D->GetAdapterCount());
    DisplayModeVector desktops;
    // One default entry per adapter; adapters that fail below keep it, and it is only used for
    // logging and the desktop lookup.
    for (int32_t i = 0; i < adapterCount; ++i) desktops.push_back(DisplayMode());

    const boost::shared_ptr<GameWindow> window = GetGameWindow();
    int32_t preferred = 0;
    // The preferred adapter is the one driving the window's nearest monitor; it stays 0 when there
    // is no handle or no adapter matches.
    if (const HWND handle = WindowHandleOf(window)) {
        const HMONITOR monitor = MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST);
        for (int32_t i = 0; i < adapterCount; ++i) {
            if (m_D3D->GetAdapterMonitor(static_cast<UINT>(i)) == monitor) {
                preferred = i;
                break;
            }
        }
    }
    int32_t first = 0;
    int32_t last = adapterCount - 1;
    // The adapter stays the one of the first choice for the whole run.
    if (m_DisplayMode.m_Adapter >= 0) preferred = first = last = m_DisplayMode.m_Adapter;
    // The game mode carries the window size and the preferred adapter, which the first test of
    // IsBetter compares against.
    const DisplayMode game(window ? window->GetWidth() : 0, window ? window->GetHeight() : 0, -1, preferred);

    DisplayModeVector candidates;
    int32_t maxStep = 0;
    for (int32_t adapter = first; adapter <= last; ++adapter) {
        const UINT index = static_cast<UINT>(adapter);
        D3DDISPLAYMODE desktop{};
        D3DCAPS9 caps{};
        // step records how far an adapter got: 1 no desktop mode, 2 no caps, 3 textures too small,
        // 4 modes listed. The highest step over all adapters becomes maxStep for the error code.
        int32_t step = 4;
        if (FAILED(m_D3D->GetAdapterDisplayMode(index, &desktop))) {
            step = 1;
        } else if (FAILED(m_D3D->GetDeviceCaps(index, D3DDEVTYPE_HAL, &caps))) {
            step = 2;
        } else if (caps.MaxTextureWidth < kMinTextureSize || caps.MaxTextureHeight < kMinTextureSize) {
            step = 3;
        } else {
            desktops[adapter] = DisplayMode(static_cast<int32_t>(desktop.Width), static_cast<int32_t>(desktop.Height),
                                            desktop.Format, adapter);
            DisplayModeVector modes;
            // Only modes in the desktop's own format are listed.
            const UINT count = m_D3D->GetAdapterModeCount(index, desktop.Format);
            for (UINT m = 0; m < count; ++m) {
                D3DDISPLAYMODE mode;
                if (FAILED(m_D3D->EnumAdapterModes(index, desktop.Format, m, &mode))) continue;
                modes.AddUnique(static_cast<int32_t>(mode.Width), static_cast<int32_t>(mode.Height), mode.Format,
                                adapter);
            }
            DisplayMode chosen;
            // Only an adapter's winner goes on, chosen against that adapter's own desktop.
            if (ChooseDisplayMode(modes, chosen, game, &desktops[adapter])) candidates.push_back(chosen);
        }
        maxStep = std::max(maxStep, step);
    }

    // The final round has no desktop, so adapter, orientation, covering and nearness tests decide
    // between adapters.
    if (!ChooseDisplayMode(candidates, m_DisplayMode, game, nullptr)) {
        // The first < adapterCount guard covers zero adapters, where desktops is empty.
        const DisplayMode shown = first < adapterCount ? desktops[first] : DisplayMode();
        KX2_LOG(LOG_ERROR, "Could not find a suitable display mode. Max step: %d.\n\tGame: %dx%d. Desktop: %dx%d",
                static_cast<int>(maxStep), static_cast<int>(game.m_Width), static_cast<int>(game.m_Height),
                static_cast<int>(shown.m_Width), static_cast<int>(shown.m_Height));
        // For example, if every adapter stops at too-small textures, maxStep is 3 and the result
        // is kRendererError_NoAdapters + 3. With no adapters at all it is
        // kRendererError_NoAdapters itself.
        return kRendererError_NoAdapters + maxStep;
    }

    if (IsWindowed()) {
        // Windowed output needs no offset and no scale.
        Place(0.0f, 0.0f, 1.0f, 1.0f);
        return kRendererError_None;
    }
    const DisplayMode& desktop = desktops[m_DisplayMode.m_Adapter];
    const int32_t mW = m_DisplayMode.m_Width, mH = m_DisplayMode.m_Height;
    const float rW = static_cast<float>(game.m_Width) / static_cast<float>(mW);
    const float rH = static_cast<float>(game.m_Height) / static_cast<float>(mH);
    // Direct flip happens when the mode covers the game and the game fills at least 95% of one
    // side. For example, game 1280x720 in mode 1280x800 gives rW 1, rH 0.9, so the game is centred
    // at offsets 0 and 40 with no scaling.
    if ((rW >= 0.95f || rH >= 0.95f) && mW >= game.m_Width && mH >= game.m_Height) {
        Place(std::abs(mW - game.m_Width) / 2.0f, std::abs(mH - game.m_Height) / 2.0f, 1.0f, 1.0f);
        KX2_LOG(LOG_INFO, "Chosen fullscreen mode: %dx%d, direct flip. Game: %dx%d. Desktop: %dx%d",
                static_cast<int>(mW), static_cast<int>(mH), static_cast<int>(game.m_Width),
                static_cast<int>(game.m_Height), static_cast<int>(desktop.m_Width),
                static_cast<int>(desktop.m_Height));
        return kRendererError_None;
    }
    // Stretching to each side's own ratio is allowed only with matching orientation and both
    // aspect classes 0. Otherwise both axes use the larger ratio, keeping the shape.
    const bool allowStretch = m_DisplayMode.m_IsPortrait == game.m_IsPortrait && m_DisplayMode.m_AspectClass == 0 &&
                              game.m_AspectClass == 0;
    // For example, game 800x600 in mode 1920x1080 gives rW 0.4167 and rH 0.5556. Without
    // stretching both scales are 0.5556, so offsetX = (1920·0.5556 − 800)/2 ≈ 133.3 and offsetY =
    // 0, in game units.
    const float scaleX = allowStretch ? rW : std::max(rW, rH);
    const float scaleY = allowStretch ? rH : std::max(rW, rH);
    // The products keep their full precision until the offsets are stored.
    const float offsetX = static_cast<float>((mW * static_cast<double>(scaleX) - game.m_Width) / 2.0);
    const float offsetY = static_cast<float>((mH * static_cast<double>(scaleY) - game.m_Height) / 2.0);
    Place(offsetX, offsetY, scaleX, scaleY);
    KX2_LOG(LOG_INFO,
            "Chosen fullscreen mode: %dx%d, stretched %.3f by %.3f. Game: %dx%d. Desktop: %dx%d. AllowStretch: %s.",
            static_cast<int>(mW), static_cast<int>(mH), static_cast<double>(scaleX), static_cast<double>(scaleY),
            static_cast<int>(game.m_Width), static_cast<int>(game.m_Height), static_cast<int>(desktop.m_Width),
            static_cast<int>(desktop.m_Height), allowStretch ? "yes" : "no");
    return kRendererError_None;
}

void RendererD3D::Place(float offsetX, float offsetY, float scaleX, float scaleY) {
    m_OffsetX = offsetX;
    m_OffsetY = offsetY;
    m_ScaleX = scaleX;
    m_ScaleY = scaleY;
    const boost::shared_ptr<GameWindow> window = GetGameWindow();
    if (!window) return;
    // Our device shows the back buffer stretched over the whole client area,
    // also where a real display would have changed its mode: a window pixel
    // is that many back-buffer pixels.
    int32_t left = 0, top = 0, clientWidth = 0, clientHeight = 0;
    window->GetClientArea(left, top, clientWidth, clientHeight);
    // For example, a 1920-wide back buffer in a 960-wide client area gives 2. An empty client area
    // falls back to 1 instead of dividing by zero.
    const float pixelX = clientWidth > 0 ? static_cast<float>(GetBackBufferWidth()) / clientWidth : 1.0f;
    const float pixelY = clientHeight > 0 ? static_cast<float>(GetBackBufferHeight()) / clientHeight : 1.0f;
    window->SetMapping(scaleX * pixelX, scaleY * pixelY, offsetX, offsetY);
}

bool RendererD3D::IsWindowed() const {
    const boost::shared_ptr<GameWindow> window = GetGameWindow();
    return !window || !window->IsFullscreen() || window->GetMinimized();
}

int32_t RendererD3D::GetBackBufferWidth() const {
    const boost::shared_ptr<GameWindow> window = GetGameWindow();
    // Windowed, the back buffer matches the window; in full screen it matches the chosen mode.
    return window && IsWindowed() ? window->GetWidth() : m_DisplayMode.m_Width;
}

int32_t RendererD3D::GetBackBufferHeight() const {
    const boost::shared_ptr<GameWindow> window = GetGameWindow();
    return window && IsWindowed() ? window->GetHeight() : m_DisplayMode.m_Height;
}

int32_t RendererD3D::SetupPresentParameters() {
    D3DDISPLAYMODE current{};
    // The back-buffer format copies the adapter's current desktop format. Before any adapter is
    // chosen, adapter 0 is asked; if the call fails, the format stays zero.
    if (m_D3D) m_D3D->GetAdapterDisplayMode(static_cast<UINT>(std::max(0, m_DisplayMode.m_Adapter)), &current);
    const HWND handle = WindowHandleOf(GetGameWindow());
    // Without a Win32 handle the parameters are left as they were.
    if (!handle) return kRendererError_NoWindow;
    m_PresentParameters = D3DPRESENT_PARAMETERS{};
    m_PresentParameters.BackBufferWidth = static_cast<UINT>(GetBackBufferWidth());
    m_PresentParameters.BackBufferHeight = static_cast<UINT>(GetBackBufferHeight());
    m_PresentParameters.BackBufferFormat = current.Format;
    m_PresentParameters.BackBufferCount = 1;
    m_PresentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    // A flip chain with one back buffer, which ActivateMainBackBuffer relies on when it presents
    // to switch buffers.
    m_PresentParameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    m_PresentParameters.hDeviceWindow = handle;
    m_PresentParameters.Windowed = IsWindowed() ? TRUE : FALSE;
    // A 16-bit depth buffer is created only when the z-buffer is in use.
    m_PresentParameters.EnableAutoDepthStencil = m_UseZBuffer ? TRUE : FALSE;
    m_PresentParameters.AutoDepthStencilFormat = D3DFMT_D16;
    m_PresentParameters.PresentationInterval = m_VSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    return kRendererError_None;
}

void RendererD3D::CreateDeviceResources() {
    // shared_from_this requires this renderer to be owned by a shared_ptr, so this method must not
    // run from the constructor.
    const boost::shared_ptr<RendererD3D> self = boost::dynamic_pointer_cast<RendererD3D>(shared_from_this());
    IDirect3DSurface9* surface = nullptr;
    // At this point render target 0 is the device's back buffer, which becomes the main target.
    if (m_Device && SUCCEEDED(m_Device->GetRenderTarget(0, &surface)) && surface) {
        boost::shared_ptr<BufferD3D> target(new BufferD3D(surface, GetBackBufferWidth(), GetBackBufferHeight(), self));
        target->SetSelf(target);
        // Only full-screen letterboxing shifts the main target, by the offsets rounded to whole
        // pixels.
        if (!IsWindowed() && !m_WidescreenContent) {
            target->SetTargetOffset(static_cast<int32_t>(std::nearbyint(m_OffsetX)),
                                    static_cast<int32_t>(std::nearbyint(m_OffsetY)));
        }
        SetMainRenderTarget(target);
        // GetRenderTarget added a reference, which this releases.
        surface->Release();
    } else {
        // With no device or surface, the main target is cleared rather than left pointing at an
        // old device.
        SetMainRenderTarget(boost::shared_ptr<iRenderTarget>());
    }
    m_VertexBuffer.reset(new VertexBufferD3D(m_VertexCount, static_cast<int32_t>(sizeof(Vertex)), self));
    // Six 16-bit indices for every four vertices, for example 6000 for 4000; integer division
    // rounds odd products down.
    m_IndexBuffer.reset(new IndexBufferD3D(m_VertexCount * 3 / 2, static_cast<int32_t>(sizeof(uint16_t)), self));
    m_VertexDeclaration.reset(new VertexDeclarationD3D(m_Device));
    // The buffers are still made without a device; only the binding needs one.
    if (!m_Device) return;
    m_Device->SetVertexDeclaration(m_VertexDeclaration->GetDeclaration());
    m_Device->SetStreamSource(0, static_cast<VertexBufferD3D&>(*m_VertexBuffer).GetBuffer(), 0, sizeof(Vertex));
    m_Device->SetIndices(static_cast<IndexBufferD3D&>(*m_IndexBuffer).GetBuffer());
}

void RendererD3D::ReleaseDeviceResources() {
    // The device is unbound first, so that it no longer holds the resources released below.
    UnbindDeviceResources();
    if (m_MainRenderTarget) m_MainRenderTarget->ReleaseResources();
    SetMainRenderTarget(boost::shared_ptr<iRenderTarget>());
    if (m_VertexBuffer) m_VertexBuffer->ReleaseResources();
    m_VertexBuffer.reset();
    if (m_IndexBuffer) m_IndexBuffer->ReleaseResources();
    m_IndexBuffer.reset();
    if (m_VertexDeclaration) m_VertexDeclaration->ReleaseResources();
    m_VertexDeclaration.reset();
    // A reset device binds no target and no texture; the next use binds them again.
    m_CurrentRenderTarget.reset();
    m_CurrentTexture.reset();
    m_BoundTexture = nullptr;
}

int32_t RendererD3D::Reset() {
    // Unmanaged images live in device memory and must be freed before the device can be reset.
    if (m_ImageManager) m_ImageManager->FlushUnmanagedImages();
    ReleaseDeviceResources();
    // Until a reset succeeds the device counts as lost, so the next frame
    // tries again.
    m_DeviceLost = true;
    if (!m_Device) return kRendererError_NullDevice;
    // The device cannot be reset yet. Resources are rebuilt so drawing still has buffers, and
    // m_DeviceLost stays true for the next attempt.
    if (m_Device->TestCooperativeLevel() == D3DERR_DEVICELOST) {
        CreateDeviceResources();
        return kRendererError_ReinitializeFailed;
    }
    // The mode is chosen again on the already chosen adapter, since the window may have changed
    // between full screen and windowed.
    if (const int32_t code = SetupDisplayMode()) return code;
    if (const int32_t code = SetupPresentParameters()) return code;
    // A failed reset leaves m_DeviceLost true and the resources released.
    if (FAILED(m_Device->Reset(&m_PresentParameters))) return kRendererError_ReinitializeFailed;
    PrepareNewDevice();
    m_DeviceLost = false;
    return kRendererError_None;
}

void RendererD3D::UnbindDeviceResources() {
    if (!m_Device) return;
    // Bindings hold references: what the device still binds would outlive
    // its release, and keep the device alive in turn.
    m_Device->SetTexture(0, nullptr);
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    m_Device->SetIndices(nullptr);
    m_Device->SetVertexDeclaration(nullptr);
    IDirect3DSurface9* backBuffer = nullptr;
    // Render target 0 is set back to the back buffer so no off-screen target stays bound.
    // GetBackBuffer's added reference is released at once.
    if (SUCCEEDED(m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
        m_Device->SetRenderTarget(0, backBuffer);
        backBuffer->Release();
    }
}

bool RendererD3D::CheckDeviceLost() {
    // Once lost, the device is not polled again; only a successful Reset clears the flag.
    if (!m_DeviceLost && m_Device) m_DeviceLost = FAILED(m_Device->TestCooperativeLevel());
    return m_DeviceLost;
}

bool RendererD3D::ActivateMainBackBuffer() {
    // False means nothing was presented: there is no device, or the first buffer is already
    // active.
    if (!m_Device || m_FirstBackBufferActive) return false;
    const HRESULT result = m_Device->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(result)) {
        KX2_LOG(LOG_ERROR, "Device present error: %s", DXGetErrorString9(result));
        // A failed Present still counts as handled, but the flag stays false, so the next call
        // tries again.
        return true;
    }
    KX2_LOG(LOG_ALWAYS, "%s", "Video fix: flipped backbuffer so the first one is 'active'.");
    m_FirstBackBufferActive = true;
    return true;
}

void RendererD3D::FlushManagedTextures() {
    if (!m_Device) return;
    // Evicts managed resources from device memory; any result other than D3D_OK is logged as a
    // plain number.
    const HRESULT result = m_Device->EvictManagedResources();
    if (result != D3D_OK) KX2_LOG(LOG_ERROR, "Error: FlushManagedTextures (DirectX): code %d", static_cast<int>(result));
}

}  // namespace KX2
