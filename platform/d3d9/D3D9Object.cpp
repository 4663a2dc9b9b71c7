/*
 * Implements the layer's IDirect3D9 object. The constructor fixes an adapter table, taken from
 * Options, else from SDL2's video displays, else one virtual adapter, and every query then answers
 * from that table by adapter index. Out-of-range indices and null pointers go through Invalid, and
 * Adapter flags such as capsFail, displayModeFail and createDeviceFails let tests force
 * D3DERR_NOTAVAILABLE. CreateDevice checks the device type and vertex-processing flags, builds a
 * Device from this object, the adapter and the options, and hands it out only after
 * Device::Initialize succeeds. When the constructor started SDL video itself, the destructor stops
 * it again.
 */
#include <SDL.h>

#include <cstring>

#include "platform/d3d9/D3D9Internal.h"

namespace D3D9Layer {

namespace {

// Maps by bytes per pixel only, so any 4-byte SDL format reports as X8R8G8B8 and any 2-byte one as
// R5G6B5, whatever its channel layout; other sizes give D3DFMT_UNKNOWN.
D3DFORMAT FormatOf(Uint32 sdlFormat) {
    switch (SDL_BYTESPERPIXEL(sdlFormat)) {
    case 4: return D3DFMT_X8R8G8B8;
    case 2: return D3DFMT_R5G6B5;
    case 1: return D3DFMT_P8;
    default: return D3DFMT_UNKNOWN;
    }
}

// A refresh rate of 0 from SDL (unspecified) passes through as 0.
D3DDISPLAYMODE ModeOf(const SDL_DisplayMode& mode) {
    return {UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate), FormatOf(mode.format)};
}

// Adapters from SDL2's displays; empty when there are none.
std::vector<Adapter> AdaptersFromSdl() {
    std::vector<Adapter> adapters;
    // A negative count from SDL (an error) runs the loop zero times, so the result is empty.
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode desktop;
        // Displays whose desktop mode can't be read are skipped, so later adapter indices no
        // longer match SDL display indices, while deviceName and monitor still use the SDL index.
        if (SDL_GetDesktopDisplayMode(i, &desktop) != 0) continue;
        Adapter adapter;
        // Display 0 becomes "DISPLAY1", in line with the 1-based default in Adapter.
        adapter.deviceName = "DISPLAY" + std::to_string(i + 1);
        if (const char* name = SDL_GetDisplayName(i)) adapter.description = std::string("Software rasterizer on ") + name;
        adapter.desktopMode = ModeOf(desktop);
        adapter.monitor = MonitorForDisplay(i);
        int modes = SDL_GetNumDisplayModes(i);
        for (int m = 0; m < modes; ++m) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(i, m, &mode) == 0) adapter.modes.push_back(ModeOf(mode));
        }
        // Keeps at least one mode, so GetAdapterModeCount for the desktop mode's format is never
        // zero for an SDL adapter.
        if (adapter.modes.empty()) adapter.modes.push_back(adapter.desktopMode);
        adapters.push_back(adapter);
    }
    return adapters;
}

// Copies at most size - 1 bytes and always terminates, so long text is cut off; size must be at
// least 1.
void CopyText(char* out, size_t size, const std::string& text) {
    std::strncpy(out, text.c_str(), size - 1);
    out[size - 1] = '\0';
}

}  // namespace

Object::Object(const Options& options) : m_Options(options), m_Adapters(options.adapters) {
    // SDL is asked only when the options give no adapters and neither headless nor noAdapters is
    // set.
    if (m_Adapters.empty() && !options.headless && !options.noAdapters) {
        // Video started by the window layer is used as it is: starting it
        // again from another thread (a game thread) would leave SDL's
        // per-thread error state behind when that thread ends.
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
            m_Adapters = AdaptersFromSdl();
        } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            // SDL counts subsystem users, so this is balanced by the destructor.
            m_OwnsSdlVideo = true;
            m_Adapters = AdaptersFromSdl();
        }
    }
    // Falls back to the virtual adapter whenever nothing was found (SDL init failed or gave no
    // usable display), except when noAdapters asks for an empty table, in which case
    // GetAdapterCount is 0.
    if (m_Adapters.empty() && !options.noAdapters) m_Adapters.push_back(VirtualAdapter());
    // Adapters without a monitor handle get one by their position in the table; this covers
    // option-supplied adapters and the virtual one alike.
    for (size_t i = 0; i < m_Adapters.size(); ++i)
        if (!m_Adapters[i].monitor) m_Adapters[i].monitor = MonitorForDisplay(int(i));
}

Object::~Object() {
    // Undoes only the SDL_InitSubSystem call this object made itself.
    if (m_OwnsSdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

UINT Object::GetAdapterCount() { return UINT(m_Adapters.size()); }

HRESULT Object::GetAdapterIdentifier(UINT index, DWORD, D3DADAPTER_IDENTIFIER9* id) {
    if (index >= m_Adapters.size() || !id) return Invalid("GetAdapterIdentifier", "bad adapter or null pointer");
    const Adapter& a = m_Adapters[index];
    std::memset(id, 0, sizeof(*id));
    CopyText(id->Driver, sizeof(id->Driver), a.driver);
    CopyText(id->Description, sizeof(id->Description), a.description);
    CopyText(id->DeviceName, sizeof(id->DeviceName), a.deviceName);
    // Packs the four WORDs into the 64-bit version: {9, 0, 0, 1} gives HighPart 0x00090000 and
    // LowPart 0x00000001.
    id->DriverVersion.HighPart = LONG((DWORD(a.driverVersion[0]) << 16) | a.driverVersion[1]);
    id->DriverVersion.LowPart = (DWORD(a.driverVersion[2]) << 16) | a.driverVersion[3];
    id->VendorId = a.vendorId;
    id->DeviceId = a.deviceId;
    return D3D_OK;
}

UINT Object::GetAdapterModeCount(UINT index, D3DFORMAT format) {
    if (index >= m_Adapters.size()) return 0;
    UINT count = 0;
    // Counts only modes of exactly this format; duplicates, such as one size at several refresh
    // rates, each count.
    for (const D3DDISPLAYMODE& mode : m_Adapters[index].modes) count += mode.Format == format;
    return count;
}

HRESULT Object::EnumAdapterModes(UINT index, D3DFORMAT format, UINT number, D3DDISPLAYMODE* out) {
    if (index >= m_Adapters.size() || !out) return Invalid("EnumAdapterModes", "bad adapter or null pointer");
    for (const D3DDISPLAYMODE& mode : m_Adapters[index].modes) {
        if (mode.Format != format) continue;
        // `number` counts down over matching modes only, so it indexes the same list
        // GetAdapterModeCount counts; number 1 returns the second mode of that format.
        if (number-- == 0) {
            *out = mode;
            return D3D_OK;
        }
    }
    return Invalid("EnumAdapterModes", "mode number out of range");
}

HRESULT Object::GetAdapterDisplayMode(UINT index, D3DDISPLAYMODE* out) {
    if (index >= m_Adapters.size() || !out) return Invalid("GetAdapterDisplayMode", "bad adapter or null pointer");
    if (m_Adapters[index].displayModeFail) return D3DERR_NOTAVAILABLE;
    *out = m_Adapters[index].desktopMode;
    return D3D_OK;
}

HRESULT Object::CheckDeviceFormat(UINT index, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                  D3DRESOURCETYPE resourceType, D3DFORMAT check) {
    if (index >= m_Adapters.size()) return Invalid("CheckDeviceFormat", "bad adapter");
    // Only HAL devices with a color adapter format pass; IsColorFormat decides which formats count
    // as color.
    if (type != D3DDEVTYPE_HAL || !IsColorFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
    if (!IsColorFormat(check)) return D3DERR_NOTAVAILABLE;
    // The render-target check comes before the usage-mask check; any usage bit other than
    // RENDERTARGET and DYNAMIC is refused.
    if ((usage & D3DUSAGE_RENDERTARGET) && !m_Adapters[index].renderTargetFormat) return D3DERR_NOTAVAILABLE;
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

void Object::FillCaps(const Adapter& a, UINT index, D3DCAPS9& caps) {
    // Zeroing first makes every cap not set below read as absent.
    std::memset(&caps, 0, sizeof(caps));
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = index;
    caps.DevCaps = a.hardwareTransform ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             (a.blendOp ? D3DPMISCCAPS_BLENDOP : 0) |
                             (a.separateAlphaBlend ? D3DPMISCCAPS_SEPARATEALPHABLEND : 0);
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x1FFF;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | (a.powerOfTwoOnly ? D3DPTEXTURECAPS_POW2 : 0) |
                       (a.squareOnly ? D3DPTEXTURECAPS_SQUAREONLY : 0);
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    caps.CursorCaps = D3DCURSORCAPS_COLOR;
    caps.MaxTextureWidth = a.maxTextureWidth;
    caps.MaxTextureHeight = a.maxTextureHeight;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.MaxSimultaneousTextures = 1;
}

HRESULT Object::GetDeviceCaps(UINT index, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (index >= m_Adapters.size() || !caps) return Invalid("GetDeviceCaps", "bad adapter or null pointer");
    if (type != D3DDEVTYPE_HAL) return Unsupported("GetDeviceCaps", "a device type other than HAL",
                                                   D3DERR_NOTAVAILABLE);
    // capsFail is tested after the argument checks, so bad arguments still report as invalid.
    if (m_Adapters[index].capsFail) return D3DERR_NOTAVAILABLE;
    FillCaps(m_Adapters[index], index, *caps);
    return D3D_OK;
}

HMONITOR Object::GetAdapterMonitor(UINT index) {
    // An out-of-range index gives nullptr rather than an error.
    return index < m_Adapters.size() ? m_Adapters[index].monitor : nullptr;
}

HRESULT Object::CreateDevice(UINT index, D3DDEVTYPE type, HWND focus, DWORD behavior,
                             D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out) {
    const char* call = "CreateDevice";
    if (!out || !params) return Invalid(call, "null pointer");
    *out = nullptr;
    if (index >= m_Adapters.size()) return Invalid(call, "bad adapter");
    if (type != D3DDEVTYPE_HAL) return Unsupported(call, "a device type other than HAL", D3DERR_NOTAVAILABLE);
    const Adapter& adapter = m_Adapters[index];
    DWORD processing = behavior & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                   D3DCREATE_MIXED_VERTEXPROCESSING);
    // processing & (processing - 1) is nonzero when more than one bit is set, e.g. SOFTWARE plus
    // HARDWARE; no flag at all fails too.
    if (processing == 0 || (processing & (processing - 1)))
        return Invalid(call, "exactly one vertex-processing flag is needed");
    // Hardware or mixed vertex processing needs hardwareTransform on the adapter.
    if ((processing & ~D3DCREATE_SOFTWARE_VERTEXPROCESSING) && !adapter.hardwareTransform)
        return D3DERR_NOTAVAILABLE;
    // capsFail blocks device creation as well as GetDeviceCaps.
    if (adapter.createDeviceFails || adapter.capsFail) return D3DERR_NOTAVAILABLE;
    auto* device = new Device(this, index, adapter, m_Options, focus, behavior);
    HRESULT hr = device->Initialize(params);
    if (FAILED(hr)) {
        // A failed Initialize drops the new device through Release rather than delete, so whatever
        // references it took are given back the usual way.
        device->Release();
        return hr;
    }
    *out = device;
    return D3D_OK;
}

}  // namespace D3D9Layer
