/*
 * Implements IDirect3DDevice9 over the layer's CPU rasterizer. Each call is checked against what
 * the rasterizer supports; render, stage and sampler state are kept in fixed tables, and the
 * device holds a reference on every bound texture, buffer, declaration and outside render target.
 * ApplyParameters builds the back buffer and depth array that Initialize and Reset install, and
 * SetDefaultStates then restores the state tables and drops all bindings. Default-pool memory is
 * counted by Track and checked by Reserve; Reset refuses to run while any default-pool object or
 * any outside back-buffer reference is alive. Present passes the back buffer to HandOverFrame, or
 * else blits it to the SDL window surface or copies it into m_Frame.
 */
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/d3d9/D3D9Internal.h"

namespace D3D9Layer {

namespace {

D3DMATRIX Identity() {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// A power of two has exactly one set bit, so v & (v - 1) clears that bit to 0: 8 & 7 is 0, but 12
// & 11 is 8. Zero is tested separately because 0 & (0 - 1) is also 0.
bool IsPowerOfTwo(UINT v) { return v && !(v & (v - 1)); }

// Counts levels until both sides reach 1, halving each side with rounding down and a floor of 1.
// For example, 8x2 goes 8x2, 4x1, 2x1, 1x1, which is 4 levels.
UINT FullChain(UINT w, UINT h) {
    UINT levels = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++levels;
    }
    return levels;
}

// These are the formats ApplyParameters accepts for the automatic depth buffer; whatever the
// format, depth values are kept as floats in m_Depth.
bool IsDepthFormat(D3DFORMAT f) {
    return f == D3DFMT_D16 || f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D32;
}

// Callers must pass surfaces created by this layer, because the cast is not checked at run time,
// unlike the dynamic_cast used for textures.
Surface* AsSurface(IDirect3DSurface9* s) { return static_cast<Surface*>(s); }

// Pitches and x offsets count 32-bit pixels, not bytes: a row starts at bits + y * pitch + x, and
// each row copies w * 4 bytes. Row offsets use 64-bit arithmetic. No bounds are checked here, so
// callers must pass rectangles that lie inside both buffers.
void CopyPixels(const PixelBuffer& src, int sx, int sy, const PixelBuffer& dst, int dx, int dy, int w, int h) {
    for (int y = 0; y < h; ++y)
        std::memcpy(dst.bits + int64_t(dy + y) * dst.pitch + dx, src.bits + int64_t(sy + y) * src.pitch + sx,
                    size_t(w) * 4);
}

// A buffer over rows stored without padding.
PixelBuffer Packed(std::vector<uint32_t>& pixels, int width, int height) {
    // The vector must already hold width * height pixels and must outlive the returned buffer,
    // which only points into it.
    return PixelBuffer{pixels.data(), width, height, width};
}

}  // namespace

Device::Device(Object* parent, UINT adapter, const Adapter& info, const Options& options, HWND focus,
               DWORD behavior)
    : m_Parent(parent),
      m_AdapterIndex(adapter),
      m_Adapter(info),
      m_Options(options),
      m_Focus(focus),
      m_Multithreaded((behavior & D3DCREATE_MULTITHREADED) != 0) {
    // The device holds a reference on its parent object for its whole life; the destructor
    // releases it after destroying the back buffer.
    m_Parent->AddRef();
    m_Rasterizer.SetPaths(options.raster);
}

Device::~Device() {
    m_BackBuffer.reset();
    m_Parent->Release();
}

std::unique_lock<std::recursive_mutex> Device::Guard() {
    std::unique_lock<std::recursive_mutex> lock(m_Mutex, std::defer_lock);
    // Without MULTITHREADED the returned lock owns nothing, so calls are not serialized. The mutex
    // is recursive, so a method that already holds it may call another method that locks it again.
    if (m_Multithreaded) lock.lock();
    return lock;
}

// A binding holds a reference, as the runtime's does: a resource that
// another thread releases stays whole while it is drawn with.
template <class Resource>
void Device::Bind(Resource*& slot, Resource* resource) {
    // AddRef comes before Release so that rebinding the object already in the slot cannot free it.
    // If the slot holds the only reference, the count goes 1, 2, 1; releasing first would reach 0
    // before the AddRef.
    if (resource) resource->AddRef();
    Resource* old = slot;
    slot = resource;
    if (old) old->Release();
}

HRESULT Device::Initialize(D3DPRESENT_PARAMETERS* params) {
    // Defaults are set only after the parameters succeed, because SetDefaultStates reads m_Params
    // for ZENABLE and the viewport.
    HRESULT hr = ApplyParameters("CreateDevice", params);
    if (SUCCEEDED(hr)) SetDefaultStates();
    return hr;
}

// bytes and count may be negative so that freed objects subtract what they added. The signed sum
// is stored back in the unsigned total. Other pools are ignored.
void Device::Track(D3DPOOL pool, int64_t bytes, int count) {
    auto guard = Guard();
    if (pool != D3DPOOL_DEFAULT) return;
    m_VideoBytes = uint64_t(int64_t(m_VideoBytes) + bytes);
    m_LiveDefault += count;
}

// This only checks the budget; the running total changes only through Track. For example, with a
// budget of 64 MiB and 60 MiB in use, an 8 MiB default-pool request fails. Callers hold Guard
// while calling it.
bool Device::Reserve(D3DPOOL pool, uint64_t bytes) {
    return pool != D3DPOOL_DEFAULT || m_VideoBytes + bytes <= m_Options.videoMemoryBytes;
}

void Device::BindRenderTarget(Surface* target) {
    // The device's own back buffer is part of it: holding it would count as
    // an outside reference that Reset refuses.
    Surface* held = target == m_BackBuffer.get() ? nullptr : target;
    if (held) held->AddRef();
    // The old target is released only when it was an outside surface, matching the reference taken
    // when it was bound.
    Surface* old = m_RenderTarget == m_BackBuffer.get() ? nullptr : m_RenderTarget;
    m_RenderTarget = target;
    if (old) old->Release();
}

void Device::ReleaseBindings() {
    for (Texture*& texture : m_Textures) Bind(texture, static_cast<Texture*>(nullptr));
    // Pointing the render target back at the device's own back buffer releases any outside target
    // without taking a reference on the back buffer.
    BindRenderTarget(m_BackBuffer.get());
    Bind(m_Stream, static_cast<VertexBuffer*>(nullptr));
    Bind(m_Indices, static_cast<IndexBuffer*>(nullptr));
    Bind(m_Declaration, static_cast<VertexDeclaration*>(nullptr));
}

void Device::SetState(DeviceState state) { m_State = state; }

int Device::LiveDefaultObjects() {
    auto guard = Guard();
    return m_LiveDefault;
}

bool Device::CopyFrame(Frame& frame) {
    auto guard = Guard();
    // presentCount stays 0 until a present with no window surface copies a frame, and the first
    // such frame is numbered 1, so 0 means no frame has been copied yet.
    if (m_Frame.presentCount == 0) return false;
    frame = m_Frame;
    return true;
}

bool Device::CopyCursor(Cursor& cursor) {
    auto guard = Guard();
    cursor = m_Cursor;
    return true;
}

HRESULT Device::ApplyParameters(const char* call, D3DPRESENT_PARAMETERS* params) {
    if (!params) return Invalid(call, "null present parameters");
    // The method works on a copy, so a refused call leaves both the caller's structure and the
    // current back buffer untouched.
    D3DPRESENT_PARAMETERS p = *params;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) return Unsupported(call, "multisampling");
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return Invalid(call, "bad swap effect");
    if (p.BackBufferCount > 3) return Invalid(call, "more than 3 back buffers");
    // A count of 0 means one back buffer; counts 1 to 3 pass through unchanged.
    p.BackBufferCount = std::max(1u, p.BackBufferCount);
    if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat))
        return Invalid(call, "bad depth-stencil format");
    if (p.Windowed) {
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = m_Adapter.desktopMode.Format;
        // Windowed mode needs the desktop to be in a supported colour format, whatever back-buffer
        // format was requested.
        if (!IsColorFormat(m_Adapter.desktopMode.Format)) return D3DERR_NOTAVAILABLE;
        // A zero side takes the window's size, or the desktop mode's size when no window resolves,
        // with a floor of 1. For example, a 0x0 request on an 800x600 window gives 800x600.
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            int w = int(m_Adapter.desktopMode.Width), h = int(m_Adapter.desktopMode.Height);
            if (SDL_Window* window = ResolveWindow(p.hDeviceWindow ? p.hDeviceWindow : m_Focus))
                SDL_GetWindowSize(window, &w, &h);
            if (p.BackBufferWidth == 0) p.BackBufferWidth = UINT(std::max(1, w));
            if (p.BackBufferHeight == 0) p.BackBufferHeight = UINT(std::max(1, h));
        }
    } else {
        // Full-screen mode needs an exact width, height and format match among the adapter's
        // modes; the refresh rate is not compared.
        bool found = false;
        for (const D3DDISPLAYMODE& mode : m_Adapter.modes)
            found = found || (mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight &&
                              mode.Format == p.BackBufferFormat);
        if (!found) return Invalid(call, "no such full-screen display mode");
    }
    if (!IsColorFormat(p.BackBufferFormat))
        return Unsupported(call, "a back-buffer format other than A8R8G8B8 and X8R8G8B8", D3DERR_NOTAVAILABLE);
    if (p.BackBufferWidth > 16384 || p.BackBufferHeight > 16384) return Invalid(call, "back buffer too large");

    D3DSURFACE_DESC desc{p.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                         D3DMULTISAMPLE_NONE, 0, p.BackBufferWidth, p.BackBufferHeight};
    // Replacing m_BackBuffer destroys the old surface; Reset has already checked that no outside
    // reference to it remains.
    m_BackBuffer = std::make_unique<Surface>(this, Surface::Kind::Implicit, nullptr, desc, m_Options.scrambleNewSurfaces);
    m_BackBuffer->lockableBackBuffer = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    // The depth array holds one float per back-buffer pixel, set to 1.0. It stays empty when no
    // automatic depth buffer was asked for, and Clear checks for that.
    m_Depth.assign(p.EnableAutoDepthStencil ? size_t(p.BackBufferWidth) * p.BackBufferHeight : 0, 1.0f);
    // The render target points at the new back buffer without an AddRef, the same way
    // BindRenderTarget treats the device's own back buffer.
    m_RenderTarget = m_BackBuffer.get();
    m_Params = p;
    *params = p;
    return D3D_OK;
}

void Device::SetDefaultStates() {
    // Zeroing the whole table first makes every state not set below read back as 0.
    std::fill(std::begin(m_RenderStates), std::end(m_RenderStates), 0);
    DWORD* rs = m_RenderStates;
    rs[D3DRS_ZENABLE] = m_Params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    // All eight stages are reset, but only stage 0 starts enabled: it modulates the texture colour
    // by the current colour and takes alpha from the texture.
    for (DWORD stage = 0; stage < 8; ++stage) {
        DWORD* ts = m_StageStates[stage];
        std::fill(ts, ts + 33, 0);
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        DWORD* ss = m_SamplerStates[stage];
        std::fill(ss, ss + 14, 0);
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    m_World = m_View = m_Projection = Identity();
    // Drops every bound texture, stream, index buffer, declaration and outside render target, so
    // each reset starts with no references held.
    ReleaseBindings();
    m_Viewport = {0, 0, m_Params.BackBufferWidth, m_Params.BackBufferHeight, 0.0f, 1.0f};
    m_StreamOffset = m_StreamStride = 0;
    m_Fvf = 0;
    m_InScene = false;
}

HRESULT Device::TestCooperativeLevel() {
    // No Guard here; m_State is read through load().
    switch (m_State.load()) {
    case DeviceState::Lost: return D3DERR_DEVICELOST;
    case DeviceState::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
    }
}

UINT Device::GetAvailableTextureMem() {
    auto guard = Guard();
    // Reports the budget minus the default-pool bytes in use, with a floor of 0, capped at
    // UINT_MAX because the return type is 32-bit. For example, a 6 GiB budget with 1 GiB in use
    // reports 4294967295.
    uint64_t left = m_Options.videoMemoryBytes > m_VideoBytes ? m_Options.videoMemoryBytes - m_VideoBytes : 0;
    return UINT(std::min<uint64_t>(left, UINT_MAX));
}

HRESULT Device::EvictManagedResources() { return D3D_OK; }

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return Invalid("GetDeviceCaps", "null pointer");
    Object::FillCaps(m_Adapter, m_AdapterIndex, *caps);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (!mode || swapChain != 0) return Invalid("GetDisplayMode", "bad swap chain or null pointer");
    auto guard = Guard();
    // A windowed device reports the desktop mode; a full-screen device reports a mode built from
    // its own present parameters.
    if (m_Params.Windowed)
        *mode = m_Adapter.desktopMode;
    else
        *mode = {m_Params.BackBufferWidth, m_Params.BackBufferHeight, m_Params.FullScreen_RefreshRateInHz,
                 m_Params.BackBufferFormat};
    return D3D_OK;
}

HRESULT Device::SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) {
    const char* call = "SetCursorProperties";
    auto guard = Guard();
    if (!bitmap) return Invalid(call, "null surface");
    Surface* s = AsSurface(bitmap);
    const D3DSURFACE_DESC& d = s->Desc();
    if (d.Format != D3DFMT_A8R8G8B8) return Invalid(call, "the cursor must be A8R8G8B8");
    if (x >= d.Width || y >= d.Height) return Invalid(call, "hot spot outside the cursor");
    // The surface is copied into packed rows with no pitch padding, so later writes to the surface
    // do not change the stored cursor.
    PixelBuffer b = s->Buffer();
    m_Cursor.hotSpotX = x;
    m_Cursor.hotSpotY = y;
    m_Cursor.width = d.Width;
    m_Cursor.height = d.Height;
    m_Cursor.pixels.resize(size_t(d.Width) * d.Height);
    CopyPixels(b, 0, 0, Packed(m_Cursor.pixels, b.width, b.height), 0, 0, b.width, b.height);
    NotifyCursor(m_Cursor);
    return D3D_OK;
}

BOOL Device::ShowCursor(BOOL show) {
    auto guard = Guard();
    BOOL previous = m_Cursor.visible ? TRUE : FALSE;
    m_Cursor.visible = show != FALSE;
    // Hosts are notified only when show differs from the previous value; the previous visibility
    // is returned.
    if (previous != show) NotifyCursor(m_Cursor);
    return previous;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    const char* call = "Reset";
    auto guard = Guard();
    // A device that is still Lost refuses outright, while a NotReset device may retry Reset as
    // often as needed.
    if (m_State == DeviceState::Lost) return D3DERR_DEVICELOST;
    // Bindings are dropped before counting, so the device's own references do not count as live
    // objects or as outside back-buffer references.
    ReleaseBindings();
    int backBufferRefs = m_BackBuffer ? m_BackBuffer->ExternalRefs() : 0;
    // Any default-pool object or outside back-buffer reference still alive leaves the device
    // NotReset with INVALIDCALL. The caller must release them and call Reset again.
    if (m_LiveDefault > 0 || backBufferRefs > 0) {
        Log(LogLevel::Error, "%s: %d default-pool objects and %d back-buffer references are still alive", call,
            m_LiveDefault, backBufferRefs);
        m_State = DeviceState::NotReset;
        return D3DERR_INVALIDCALL;
    }
    // A parameter failure here also leaves the device NotReset; the old back buffer stays in place
    // because ApplyParameters changes nothing on failure.
    HRESULT hr = ApplyParameters(call, params);
    if (FAILED(hr)) {
        m_State = DeviceState::NotReset;
        return hr;
    }
    // States are reset and the device becomes Operational only after the new back buffer exists.
    SetDefaultStates();
    m_State = DeviceState::Operational;
    return D3D_OK;
}

void Device::PresentToWindow(HWND handle) {
    PixelBuffer b = m_BackBuffer->Buffer();
    if (HandOverFrame(handle, b)) return;
    SDL_Window* window = ResolveWindow(handle);
    // A window surface kept as an OpenGL texture would cost a software GL
    // pass a frame where there is no GPU; a host may still ask for one.
    if (window) SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_Surface* target = window ? SDL_GetWindowSurface(window) : nullptr;
    // With no window or no window surface, the frame goes to m_Frame, tagged with the present
    // count so that CopyFrame can tell new frames apart.
    if (!target) {
        m_Frame.width = UINT(b.width);
        m_Frame.height = UINT(b.height);
        m_Frame.pixels.resize(size_t(b.width) * b.height);
        CopyPixels(b, 0, 0, Packed(m_Frame.pixels, b.width, b.height), 0, 0, b.width, b.height);
        m_Frame.presentCount = m_PresentCount;
        return;
    }
    // SDL wraps the back buffer's memory without copying it. The buffer's pitch counts pixels, and
    // SDL wants bytes, hence * 4.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(b.bits, b.width, b.height, 32, b.pitch * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    // Blend mode NONE makes the blit a straight copy instead of alpha-blending onto the window's
    // previous contents.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    // A same-size frame is blitted directly; any other size is stretched to fill the window
    // surface.
    if (source->w == target->w && source->h == target->h)
        SDL_BlitSurface(source, nullptr, target, nullptr);
    else
        SDL_BlitScaled(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window);
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND override, const RGNDATA* dirty) {
    const char* call = "Present";
    // Partial presents are refused before the lock is taken.
    if (source || dest || dirty) return Unsupported(call, "presenting part of the back buffer");
    auto guard = Guard();
    // A Lost or NotReset device reports DEVICELOST and shows nothing; the present count is not
    // advanced.
    if (m_State != DeviceState::Operational) return D3DERR_DEVICELOST;
    if (m_InScene) return Invalid(call, "called between BeginScene and EndScene");
    ++m_PresentCount;
    // The target window is the override if given, otherwise the present-parameters window,
    // otherwise the focus window.
    HWND window = override ? override : (m_Params.hDeviceWindow ? m_Params.hDeviceWindow : m_Focus);
    PresentToWindow(window);
    if (m_Options.scrambleAfterPresent) m_BackBuffer->Scramble();
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) {
    auto guard = Guard();
    // The index must be below BackBufferCount (1 to 3), yet every valid index returns the same
    // surface, with one added reference that the caller releases.
    if (!out || swapChain != 0 || index >= m_Params.BackBufferCount)
        return Invalid("GetBackBuffer", "bad swap chain, index or null pointer");
    // One back buffer stands for all of them: the flip chain is not modelled.
    m_BackBuffer->AddRef();
    *out = m_BackBuffer.get();
    return D3D_OK;
}

// Checks run in the order zero size, maximum size, power of two, then square. For example, 256x128
// passes on a power-of-two-only adapter but fails on a square-only one.
HRESULT Device::CheckTextureSize(const char* call, UINT width, UINT height) {
    if (width == 0 || height == 0) return Invalid(call, "zero size");
    if (width > m_Adapter.maxTextureWidth || height > m_Adapter.maxTextureHeight)
        return Invalid(call, "larger than the maximum texture size");
    if (m_Adapter.powerOfTwoOnly && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
        return Invalid(call, "sizes must be powers of two on this device");
    if (m_Adapter.squareOnly && width != height) return Invalid(call, "textures must be square on this device");
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** out, HANDLE* shared) {
    const char* call = "CreateTexture";
    if (!out) return Invalid(call, "null pointer");
    *out = nullptr;
    if (shared) return Unsupported(call, "shared handles");
    if (!IsColorFormat(format)) return Unsupported(call, "a format other than A8R8G8B8 and X8R8G8B8");
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) return Unsupported(call, "this usage");
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT)
        return Invalid(call, "render targets live in the default pool");
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Invalid(call, "dynamic managed texture");
    if (HRESULT hr = CheckTextureSize(call, width, height); FAILED(hr)) return hr;
    UINT chain = FullChain(width, height);
    // Passing 0 for levels asks for the whole chain; for example, 256x64 has 9 levels.
    if (levels == 0) levels = chain;
    if (levels > chain) return Invalid(call, "more levels than the mip chain has");
    // The byte count sums, over all levels, the padded pitch times 4 bytes times the height. With
    // no extra pitch, a 4x4 texture with 3 levels needs 64 + 16 + 4 = 84 bytes.
    uint64_t bytes = 0;
    for (UINT i = 0; i < levels; ++i)
        bytes += uint64_t(PitchOf(std::max(1u, width >> i))) * 4 * std::max(1u, height >> i);
    auto guard = Guard();
    if (!Reserve(pool, bytes)) return D3DERR_OUTOFVIDEOMEMORY;
    // New surfaces are scrambled only in the default pool; other pools start with their plain
    // contents.
    bool scramble = m_Options.scrambleNewSurfaces && pool == D3DPOOL_DEFAULT;
    *out = new Texture(this, width, height, levels, usage, format, pool, bytes, scramble);
    return D3D_OK;
}

// The row length is in pixels, with the extra bytes rounded up to whole 4-byte pixels. For
// example, width 100 with extraPitchBytes 6 gives 100 + 2 = 102.
UINT Device::PitchOf(UINT width) const { return width + (m_Options.extraPitchBytes + 3) / 4; }

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                                   HANDLE* shared) {
    const char* call = "CreateVertexBuffer";
    if (!out) return Invalid(call, "null pointer");
    *out = nullptr;
    if (shared) return Unsupported(call, "shared handles");
    if (length == 0) return Invalid(call, "zero length");
    if (pool == D3DPOOL_SCRATCH) return Invalid(call, "scratch pool");
    auto guard = Guard();
    // Buffer lengths are in bytes and are checked against the budget as given, with no padding.
    if (!Reserve(pool, length)) return D3DERR_OUTOFVIDEOMEMORY;
    *out = new VertexBuffer(this, length, usage, fvf, pool, m_Options.scrambleNewSurfaces);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** out, HANDLE* shared) {
    const char* call = "CreateIndexBuffer";
    if (!out) return Invalid(call, "null pointer");
    *out = nullptr;
    if (shared) return Unsupported(call, "shared handles");
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return Invalid(call, "bad index format");
    if (length == 0) return Invalid(call, "zero length");
    if (pool == D3DPOOL_SCRATCH) return Invalid(call, "scratch pool");
    auto guard = Guard();
    if (!Reserve(pool, length)) return D3DERR_OUTOFVIDEOMEMORY;
    *out = new IndexBuffer(this, length, usage, format, pool, m_Options.scrambleNewSurfaces);
    return D3D_OK;
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                              const POINT* destPoint) {
    const char* call = "UpdateSurface";
    auto guard = Guard();
    if (!source || !dest) return Invalid(call, "null surface");
    Surface* src = AsSurface(source);
    Surface* dst = AsSurface(dest);
    // The copy goes only from SYSTEMMEM to DEFAULT, in the same format, and neither surface may be
    // locked.
    if (src->Desc().Pool != D3DPOOL_SYSTEMMEM || dst->Desc().Pool != D3DPOOL_DEFAULT)
        return Invalid(call, "copies from a system-memory to a default-pool surface");
    if (src->Desc().Format != dst->Desc().Format) return Invalid(call, "formats differ");
    if (src->IsLocked() || dst->IsLocked()) return Invalid(call, "a surface is locked");
    RECT r = sourceRect ? *sourceRect : RECT{0, 0, LONG(src->Desc().Width), LONG(src->Desc().Height)};
    POINT p = destPoint ? *destPoint : POINT{0, 0};
    // The source rectangle must be non-empty and inside the source, and, placed at the destination
    // point, it must fit inside the destination. For example, a 10-wide rectangle placed at x = 95
    // in a 100-wide surface fails, since 95 + 10 > 100.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > LONG(src->Desc().Width) ||
        r.bottom > LONG(src->Desc().Height) || p.x < 0 || p.y < 0 ||
        p.x + (r.right - r.left) > LONG(dst->Desc().Width) || p.y + (r.bottom - r.top) > LONG(dst->Desc().Height))
        return Invalid(call, "rectangle outside a surface");
    CopyPixels(src->Buffer(), r.left, r.top, dst->Buffer(), p.x, p.y, r.right - r.left, r.bottom - r.top);
    return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) {
    const char* call = "UpdateTexture";
    auto guard = Guard();
    // Textures are checked with dynamic_cast, so a foreign or null texture fails cleanly.
    auto* src = dynamic_cast<Texture*>(source);
    auto* dst = dynamic_cast<Texture*>(dest);
    if (!src || !dst) return Invalid(call, "null or unsupported texture");
    if (src->Pool() != D3DPOOL_SYSTEMMEM || dst->Pool() != D3DPOOL_DEFAULT)
        return Invalid(call, "copies from a system-memory to a default-pool texture");
    // The source may have more levels than the destination, and only the destination's levels are
    // copied. Every level is compared before any copy, so a mismatch leaves the destination
    // untouched.
    if (src->GetLevelCount() < dst->GetLevelCount()) return Invalid(call, "the source has fewer levels");
    for (DWORD i = 0; i < dst->GetLevelCount(); ++i) {
        const D3DSURFACE_DESC& s = src->Level(i)->Desc();
        const D3DSURFACE_DESC& d = dst->Level(i)->Desc();
        if (s.Width != d.Width || s.Height != d.Height || s.Format != d.Format)
            return Invalid(call, "level sizes or formats differ");
    }
    for (DWORD i = 0; i < dst->GetLevelCount(); ++i) {
        PixelBuffer s = src->Level(i)->Buffer();
        CopyPixels(s, 0, 0, dst->Level(i)->Buffer(), 0, 0, s.width, s.height);
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
    const char* call = "GetRenderTargetData";
    auto guard = Guard();
    if (!renderTarget || !destSurface) return Invalid(call, "null surface");
    Surface* src = AsSurface(renderTarget);
    Surface* dst = AsSurface(destSurface);
    // The source must have been created as a render target and the destination must be in
    // SYSTEMMEM, with equal size and format.
    if (!src->IsRenderTarget() || dst->Desc().Pool != D3DPOOL_SYSTEMMEM)
        return Invalid(call, "copies from a render target to a system-memory surface");
    if (src->Desc().Width != dst->Desc().Width || src->Desc().Height != dst->Desc().Height ||
        src->Desc().Format != dst->Desc().Format)
        return Invalid(call, "sizes or formats differ");
    if (dst->IsLocked()) return Invalid(call, "the destination is locked");
    PixelBuffer s = src->Buffer();
    CopyPixels(s, 0, 0, dst->Buffer(), 0, 0, s.width, s.height);
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    const char* call = "ColorFill";
    auto guard = Guard();
    if (!surface) return Invalid(call, "null surface");
    Surface* s = AsSurface(surface);
    if (s->Desc().Pool != D3DPOOL_DEFAULT) return Invalid(call, "only default-pool surfaces can be filled");
    if (s->IsLocked()) return Invalid(call, "the surface is locked");
    RECT r = rect ? *rect : RECT{0, 0, LONG(s->Desc().Width), LONG(s->Desc().Height)};
    // Equal edges are allowed here, so an empty rectangle passes and fills nothing, unlike
    // UpdateSurface, which requires a non-empty one.
    if (r.left < 0 || r.top < 0 || r.left > r.right || r.top > r.bottom || r.right > LONG(s->Desc().Width) ||
        r.bottom > LONG(s->Desc().Height))
        return Invalid(call, "rectangle outside the surface");
    // While the device is not Operational, arguments are still checked, but the fill is skipped
    // and the call reports success; Clear does the same.
    if (m_State != DeviceState::Operational) return D3D_OK;
    FillRect(s->Buffer(), r.left, r.top, r.right, r.bottom, color);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** out, HANDLE* shared) {
    const char* call = "CreateOffscreenPlainSurface";
    if (!out) return Invalid(call, "null pointer");
    *out = nullptr;
    if (shared) return Unsupported(call, "shared handles");
    if (pool == D3DPOOL_MANAGED) return Invalid(call, "no managed plain surfaces");
    if (!IsColorFormat(format)) return Unsupported(call, "a format other than A8R8G8B8 and X8R8G8B8");
    // Each side must be between 1 and 16384, the same limit ApplyParameters places on back
    // buffers.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return Invalid(call, "bad size");
    auto guard = Guard();
    if (!Reserve(pool, uint64_t(PitchOf(width)) * 4 * height)) return D3DERR_OUTOFVIDEOMEMORY;
    D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    *out = new Surface(this, Surface::Kind::Standalone, nullptr, desc,
                       m_Options.scrambleNewSurfaces && pool == D3DPOOL_DEFAULT);
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* target) {
    const char* call = "SetRenderTarget";
    if (index != 0) return Unsupported(call, "more than one render target");
    if (!target) return Invalid(call, "render target 0 cannot be null");
    Surface* s = AsSurface(target);
    if (!s->IsRenderTarget()) return Invalid(call, "the surface was not created as a render target");
    auto guard = Guard();
    BindRenderTarget(s);
    // Binding a new target resets the viewport to cover all of it.
    m_Viewport = {0, 0, s->Desc().Width, s->Desc().Height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
    if (!out) return Invalid("GetRenderTarget", "null pointer");
    auto guard = Guard();
    if (index != 0) return D3DERR_NOTFOUND;
    // The caller receives one added reference and must release it.
    m_RenderTarget->AddRef();
    *out = m_RenderTarget;
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    auto guard = Guard();
    // Scenes cannot nest; Present refuses to run while a scene is open.
    if (m_InScene) return Invalid("BeginScene", "already in a scene");
    m_InScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    auto guard = Guard();
    if (!m_InScene) return Invalid("EndScene", "not in a scene");
    m_InScene = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
    const char* call = "Clear";
    auto guard = Guard();
    // A count of 0 clears the whole viewport; otherwise each rectangle is clipped to the viewport.
    // For example, viewport (0, 0, 640, 480) with rectangle (600, 400, 700, 500) clears x 600 to
    // 639 and y 400 to 479.
    if (count > 0 && !rects) return Invalid(call, "null rectangles");
    if (flags & D3DCLEAR_STENCIL) return Unsupported(call, "clearing a stencil buffer");
    if ((flags & D3DCLEAR_ZBUFFER) && m_Depth.empty()) return Invalid(call, "there is no depth buffer");
    if (!(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER))) return Invalid(call, "nothing to clear");
    // While the device is not Operational, a valid call succeeds without clearing anything.
    if (m_State != DeviceState::Operational) return D3D_OK;
    const LONG vx0 = LONG(m_Viewport.X), vy0 = LONG(m_Viewport.Y);
    const LONG vx1 = vx0 + LONG(m_Viewport.Width), vy1 = vy0 + LONG(m_Viewport.Height);
    const D3DRECT whole{vx0, vy0, vx1, vy1};
    const DWORD n = count ? count : 1;
    for (DWORD i = 0; i < n; ++i) {
        const D3DRECT& r = count ? rects[i] : whole;
        LONG x0 = std::max(r.x1, vx0), y0 = std::max(r.y1, vy0);
        LONG x1 = std::min(r.x2, vx1), y1 = std::min(r.y2, vy1);
        if (x0 >= x1 || y0 >= y1) continue;
        if (flags & D3DCLEAR_TARGET) FillRect(m_RenderTarget->Buffer(), x0, y0, x1, y1, color);
        if (flags & D3DCLEAR_ZBUFFER) {
            // Depth writes are clipped again to the back-buffer size, because m_Depth matches the
            // back buffer rather than a larger render target.
            const LONG w = LONG(m_Params.BackBufferWidth), h = LONG(m_Params.BackBufferHeight);
            for (LONG y = y0; y < std::min(y1, h); ++y)
                for (LONG x = x0; x < std::min(x1, w); ++x) m_Depth[size_t(y) * w + x] = z;
        }
    }
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return Invalid("SetTransform", "null matrix");
    auto guard = Guard();
    switch (state) {
    case D3DTS_WORLD: m_World = *matrix; return D3D_OK;
    case D3DTS_VIEW: m_View = *matrix; return D3D_OK;
    case D3DTS_PROJECTION: m_Projection = *matrix; return D3D_OK;
    default: return Unsupported("SetTransform", "this transform");
    }
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return Invalid("GetTransform", "null matrix");
    auto guard = Guard();
    switch (state) {
    case D3DTS_WORLD: *matrix = m_World; return D3D_OK;
    case D3DTS_VIEW: *matrix = m_View; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = m_Projection; return D3D_OK;
    default: return Unsupported("GetTransform", "this transform");
    }
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return Invalid("SetViewport", "null viewport");
    auto guard = Guard();
    const D3DSURFACE_DESC& d = m_RenderTarget->Desc();
    // Summing in 64 bits keeps X + Width from wrapping past 2^32 and passing the bounds check.
    if (viewport->Width == 0 || viewport->Height == 0 || uint64_t(viewport->X) + viewport->Width > d.Width ||
        uint64_t(viewport->Y) + viewport->Height > d.Height)
        return Invalid("SetViewport", "viewport outside the render target");
    m_Viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return Invalid("GetViewport", "null viewport");
    auto guard = Guard();
    *viewport = m_Viewport;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const char* call = "SetRenderState";
    auto isBlend = [](DWORD v) { return v >= D3DBLEND_ZERO && v <= D3DBLEND_BOTHINVSRCALPHA; };
    auto isOp = [](DWORD v) { return v >= D3DBLENDOP_ADD && v <= D3DBLENDOP_MAX; };
    bool ok;
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_LASTPIXEL:
    case D3DRS_DITHERENABLE:
    case D3DRS_CLIPPING:
    case D3DRS_AMBIENT:
    case D3DRS_COLORVERTEX:
    case D3DRS_SPECULARENABLE:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
    case D3DRS_LIGHTING:
    case D3DRS_ALPHABLENDENABLE:
    // These states are stored whatever the value.
    case D3DRS_SEPARATEALPHABLENDENABLE: ok = true; break;
    case D3DRS_FILLMODE: ok = value == D3DFILL_SOLID; break;
    case D3DRS_SHADEMODE: ok = value == D3DSHADE_GOURAUD; break;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_FOGENABLE:
    case D3DRS_STENCILENABLE:
    // These features are accepted only when switched off.
    case D3DRS_SCISSORTESTENABLE: ok = value == FALSE; break;
    // Colour writes are accepted only with all four channels enabled.
    case D3DRS_COLORWRITEENABLE: ok = value == 0xF; break;
    case D3DRS_CULLMODE: ok = value >= D3DCULL_NONE && value <= D3DCULL_CCW; break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA: ok = isBlend(value); break;
    case D3DRS_BLENDOP:
    case D3DRS_BLENDOPALPHA: ok = isOp(value); break;
    default: ok = false;
    }
    // A refused state is logged and leaves the table unchanged.
    if (!ok) {
        Log(LogLevel::Warning, "%s: state %d with value %u is not supported", call, int(state), value);
        return D3DERR_INVALIDCALL;
    }
    auto guard = Guard();
    m_RenderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    // Any index below 256 can be read, including states that SetRenderState never stores.
    if (!value || DWORD(state) >= 256) return Invalid("GetRenderState", "bad state or null pointer");
    auto guard = Guard();
    *value = m_RenderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    const char* call = "SetTexture";
    if (stage >= 8) return Invalid(call, "bad stage");
    Texture* t = nullptr;
    if (texture) {
        t = dynamic_cast<Texture*>(texture);
        if (!t) return Unsupported(call, "this kind of texture");
        // Textures in the system-memory and scratch pools can be created but never bound for
        // drawing.
        if (t->Pool() == D3DPOOL_SYSTEMMEM || t->Pool() == D3DPOOL_SCRATCH)
            return Invalid(call, "system-memory textures cannot be drawn");
    }
    auto guard = Guard();
    // Passing null unbinds the stage and releases the previously bound texture.
    Bind(m_Textures[stage], t);
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= 8 || DWORD(type) >= 33) return Invalid("GetTextureStageState", "bad stage or state");
    auto guard = Guard();
    *value = m_StageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    const char* call = "SetTextureStageState";
    if (stage >= 8) return Invalid(call, "bad stage");
    // The mask test rejects any modifier bit, and the equality test rejects TFACTOR (3). For
    // example, DIFFUSE|ALPHAREPLICATE (0x20) fails the mask test.
    auto isArg = [](DWORD v) {
        return (v & ~D3DTA_SELECTMASK) == 0 &&
               (v == D3DTA_DIFFUSE || v == D3DTA_CURRENT || v == D3DTA_TEXTURE);
    };
    bool ok;
    switch (type) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
        // Stage 0 accepts DISABLE through MODULATE; stages 1 to 7 may only stay disabled.
        ok = stage == 0 ? (value >= D3DTOP_DISABLE && value <= D3DTOP_MODULATE) : value == D3DTOP_DISABLE;
        break;
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2: ok = isArg(value); break;
    // Stage 0 must use coordinate set 0; other stages store any index.
    case D3DTSS_TEXCOORDINDEX: ok = value == 0 || stage != 0; break;
    case D3DTSS_TEXTURETRANSFORMFLAGS: ok = value == 0; break;
    default: ok = false;
    }
    if (!ok) {
        Log(LogLevel::Warning, "%s: stage %u state %d with value %u is not supported", call, stage, int(type), value);
        return D3DERR_INVALIDCALL;
    }
    auto guard = Guard();
    m_StageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= 8 || DWORD(type) >= 14) return Invalid("GetSamplerState", "bad sampler or state");
    auto guard = Guard();
    *value = m_SamplerStates[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const char* call = "SetSamplerState";
    if (sampler >= 8) return Invalid(call, "bad sampler");
    bool ok;
    switch (type) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV: ok = value == D3DTADDRESS_WRAP || value == D3DTADDRESS_CLAMP; break;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER: ok = value == D3DTEXF_POINT || value == D3DTEXF_LINEAR; break;
    case D3DSAMP_MIPFILTER: ok = value == D3DTEXF_NONE; break;
    case D3DSAMP_ADDRESSW:
    case D3DSAMP_BORDERCOLOR:
    case D3DSAMP_MIPMAPLODBIAS:
    case D3DSAMP_MAXMIPLEVEL:
    case D3DSAMP_MAXANISOTROPY: ok = true; break;
    default: ok = false;
    }
    if (!ok) {
        Log(LogLevel::Warning, "%s: sampler %u state %d with value %u is not supported", call, sampler, int(type),
            value);
        return D3DERR_INVALIDCALL;
    }
    auto guard = Guard();
    m_SamplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
    const char* call = "CreateVertexDeclaration";
    if (!elements || !out) return Invalid(call, "null pointer");
    *out = nullptr;
    VertexLayout layout;
    // Every element before the terminator is examined. A later element with the same usage
    // overwrites the offset recorded by an earlier one.
    for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
        if (e->Stream != 0) return Unsupported(call, "a stream other than 0");
        if (e->Method != D3DDECLMETHOD_DEFAULT) return Unsupported(call, "a method other than DEFAULT");
        if (e->Usage == D3DDECLUSAGE_POSITION && e->UsageIndex == 0 && e->Type == D3DDECLTYPE_FLOAT3) {
            layout.position = e->Offset;
        } else if (e->Usage == D3DDECLUSAGE_POSITIONT && e->UsageIndex == 0 && e->Type == D3DDECLTYPE_FLOAT4) {
            layout.position = e->Offset;
            layout.pretransformed = true;
        } else if (e->Usage == D3DDECLUSAGE_COLOR && e->UsageIndex == 0 && e->Type == D3DDECLTYPE_D3DCOLOR) {
            layout.color = e->Offset;
        } else if (e->Usage == D3DDECLUSAGE_TEXCOORD && e->UsageIndex == 0 && e->Type == D3DDECLTYPE_FLOAT2) {
            layout.texcoord = e->Offset;
        } else {
            Log(LogLevel::Warning, "%s: element usage %d index %d type %d is not supported and is ignored", call,
                int(e->Usage), int(e->UsageIndex), int(e->Type));
        }
    }
    // A declaration needs at least one accepted position element.
    if (layout.position < 0) return Invalid(call, "no position element");
    *out = new VertexDeclaration(this, layout);
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    auto guard = Guard();
    Bind(m_Declaration, static_cast<VertexDeclaration*>(decl));
    // A declaration and an FVF exclude each other: setting one clears the other, so the last call
    // wins.
    m_Fvf = 0;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    const DWORD known = D3DFVF_XYZ | D3DFVF_XYZRHW | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
    const DWORD position = fvf & (D3DFVF_XYZ | D3DFVF_XYZRHW);
    // A nonzero FVF needs exactly one of XYZ or XYZRHW and no unknown bits; for example,
    // XYZ|XYZRHW (0x006) fails. An FVF of 0 only clears m_Fvf and keeps the declaration.
    if (fvf && ((fvf & ~known) || (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW)))
        return Unsupported("SetFVF", "this vertex format");
    auto guard = Guard();
    m_Fvf = fvf;
    if (fvf) Bind(m_Declaration, static_cast<VertexDeclaration*>(nullptr));
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    // Null selects the fixed-function path and always succeeds; any real shader is refused.
    return shader ? Unsupported("SetVertexShader", "a vertex shader") : D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    return shader ? Unsupported("SetPixelShader", "a pixel shader") : D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) {
    if (stream != 0) return Unsupported("SetStreamSource", "a stream other than 0");
    // A null buffer with stride 0 is allowed, because it only unbinds the stream.
    if (data && stride == 0) return Invalid("SetStreamSource", "zero stride");
    auto guard = Guard();
    Bind(m_Stream, static_cast<VertexBuffer*>(data));
    m_StreamOffset = offset;
    m_StreamStride = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indices) {
    auto guard = Guard();
    // Passing null unbinds the indices and releases the previous buffer.
    Bind(m_Indices, static_cast<IndexBuffer*>(indices));
    return D3D_OK;
}

}  // namespace D3D9Layer
