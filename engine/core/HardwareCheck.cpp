/*
 * Runs the start-up graphics check in a fixed order: the display driver, loading Direct3D 9,
 * probing adapters until one passes, then exercising textures on that adapter's device. Each
 * failing step yields a code that DoCheck logs and shows with its letters, so the order decides
 * which code the user sees. ProbeAdapter leaves the created device in m_Device, which
 * PrepareDevice and TestDriver then use. The destructor releases that device and the Direct3D
 * object. When no adapter passes, the furthest stage any adapter reached is reported.
 */
#include "engine/core/HardwareCheck.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/graphics/D3DHelpers.h"
#include "engine/io/BasicProperties.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/win32/Win32.h"

using KX2::ReleaseD3D;
using KX2::SetBaseRenderStates;

namespace {

// Each adapter must support textures at least this large in both dimensions; every test texture
// and the test quad use kTestSize.
constexpr DWORD kMinTextureSize = 1024;
constexpr UINT kTestSize = 1024;
// Attempts for the render-target and system-memory textures; the managed texture gets a single
// try.
constexpr int kCreateAttempts = 10;

// Adapter stages: where an adapter stopped, 7 when it passed.
enum eStage : int32_t {
    kStage_None = 0,
    kStage_Caps = 1,
    kStage_No32BitMode = 2,
    kStage_TextureSize = 3,
    kStage_Palette = 4,
    kStage_CreateDevice = 5,
    kStage_RenderTargetFormat = 6,
    kStage_Passed = 7,
};

// Hardware-support codes by the furthest stage reached.
int32_t SupportCodeOf(int32_t stage) {
    // Indexed by stage 0 to 6; a passing adapter returns before this. No adapters leaves stage 0
    // and gives 3; stopping at device creation (5) gives 9, shown as "HS9".
    static const int32_t kCodes[] = {3, 4, 5, 6, 7, 9, 8};
    return kCodes[stage];
}

bool Has32BitMode() {
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    // Enumerates up to 1000 modes of the current display device, which the null name selects; any
    // 32-bit mode is enough.
    for (DWORD number = 0; number < 1000 && EnumDisplaySettingsA(nullptr, number, &mode); ++number) {
        if (mode.dmBitsPerPel == 32) return true;
    }
    return false;
}

// A texture, tried a few times: drivers may refuse while busy.
IDirect3DTexture9* CreateTestTexture(IDirect3DDevice9* device, DWORD usage, D3DPOOL pool, int attempts) {
    // Ten attempts with a 10 ms pause between them wait at most 90 ms; no pause follows the last
    // failure.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        IDirect3DTexture9* texture = nullptr;
        // A level count of 0 asks for the full mipmap chain in 32-bit ARGB.
        if (SUCCEEDED(device->CreateTexture(kTestSize, kTestSize, 0, usage, D3DFMT_A8R8G8B8, pool, &texture,
                                            nullptr)) &&
            texture) {
            return texture;
        }
        if (attempt + 1 < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

// Locks the whole top level and unlocks it at once; the failing step writes lockCode or unlockCode
// into code, which otherwise stays untouched.
bool LockAndUnlock(IDirect3DTexture9* texture, int32_t lockCode, int32_t unlockCode, int32_t& code) {
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        code = lockCode;
        return false;
    }
    if (FAILED(texture->UnlockRect(0))) {
        code = unlockCode;
        return false;
    }
    return true;
}

// One textured quad over the whole render target, as a frame would draw it.
void DrawTestQuad(IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DTexture9* texture) {
    // Pre-transformed XYZRHW vertices bypass the device transforms and are given in pixels.
    struct TransformedVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    static_assert(sizeof(TransformedVertex) == 28, "pre-transformed vertices are 28 bytes");
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // The -0.5 offsets put texel centres on pixel centres under Direct3D 9 rasterization, so the
    // quad covers pixels 0 to 1023.
    const float edge = kTestSize - 0.5f;
    const TransformedVertex quad[] = {{-0.5f, -0.5f, 0, 1, 0xAAFFFFFF, 0, 0},
                                      {edge, -0.5f, 0, 1, 0xAAFFFFFF, 1, 0},
                                      {-0.5f, edge, 0, 1, 0xAAFFFFFF, 0, 1},
                                      {edge, edge, 0, 1, 0xAAFFFFFF, 1, 1}};
    IDirect3DSurface9* previous = nullptr;
    // GetRenderTarget adds a reference to the saved target, which is released at the end.
    device->GetRenderTarget(0, &previous);
    device->SetFVF(fvf);
    device->SetRenderTarget(0, target);
    IDirect3DVertexBuffer9* buffer = nullptr;
    // A dynamic buffer is needed for the D3DLOCK_DISCARD lock below; software processing matches a
    // device created with software vertex processing.
    if (SUCCEEDED(device->CreateVertexBuffer(sizeof(quad),
                                             D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING, fvf,
                                             D3DPOOL_DEFAULT, &buffer, nullptr))) {
        void* data = nullptr;
        if (SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) {
            std::memcpy(data, quad, sizeof(quad));
            buffer->Unlock();
        }
        device->BeginScene();
        device->SetTexture(0, texture);
        device->SetStreamSource(0, buffer, 0, sizeof(TransformedVertex));
        // Four strip vertices make two triangles that cover the target.
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        device->EndScene();
    }
    // Bindings hold references: none may outlive the test's objects.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    if (previous) device->SetRenderTarget(0, previous);
    ReleaseD3D(previous);
    ReleaseD3D(buffer);
}

}  // namespace

HardwareCheck::HardwareCheck(const boost::shared_ptr<KX2::BasicProperties>& textStore) : m_TextStore(textStore) {}

// Releases the device before the Direct3D object that created it.
HardwareCheck::~HardwareCheck() {
    ReleaseD3D(m_Device);
    ReleaseD3D(m_D3D);
    m_D3DLibrary = false;
    m_TextStore.reset();
}

// Stops at the first failing step. The ND and DX failures pass -1, so only HS and WD show a
// number.
bool HardwareCheck::DoCheck(bool usingBuffering) {
    if (!CheckDisplayDriver()) {
        KX2_LOG(KX2::LOG_ERROR, "%s", "No driver installed ('framebuf')");
        ShowError("CTEXT_ERROR_NO_DRIVER", "ND", -1);
        return false;
    }
    m_D3DLibrary = D3D9Layer::LoadLibrary();
    if (!m_D3DLibrary) {
        KX2_LOG(KX2::LOG_ERROR, "%s", "Wrong version of DirectX");
        ShowError("CTEXT_ERROR_WRONG_DIRECTX", "DX", -1);
        return false;
    }
    if (const int32_t code = CheckHardwareSupport()) {
        KX2_LOG(KX2::LOG_ERROR, "HardwareSupport error: %d", static_cast<int>(code));
        ShowError("CTEXT_ERROR_NO_HARDWARESUPPORT", "HS", code);
        return false;
    }
    if (const int32_t code = TestDriver(usingBuffering)) {
        KX2_LOG(KX2::LOG_ERROR, "Installed driver not functioning correctly: %d", static_cast<int>(code));
        ShowError("CTEXT_ERROR_WRONG_DRIVER", "WD", code);
        return false;
    }
    return true;
}

bool HardwareCheck::CheckDisplayDriver() {
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    return EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) &&
           std::strcmp(mode.dmDeviceName, "framebuf") != 0;
}

void HardwareCheck::ShowError(const std::string& textId, const std::string& codeLetters, int32_t number) {
    // Without a text store no message can be built, so nothing is shown; DoCheck still logs and
    // fails.
    if (!m_TextStore) return;
    // ("HS", 9) gives "HS9"; ("ND", -1) gives just "ND".
    const std::string code = number >= 0 ? codeLetters + std::to_string(number) : codeLetters;
    std::string text = KX2::FormatString("%s\n\n%s %s", m_TextStore->GetString(textId).c_str(),
                                         m_TextStore->GetString("CTEXT_ERROR_HELP").c_str(), code.c_str());
    // The message is cut as its buffer of 1024 bytes would cut it.
    if (text.size() > 1023) text.resize(1023);
    KX2::Platform::KXMessageBox(text, m_TextStore->GetString("CTEXT_ERROR"), nullptr);
}

int32_t HardwareCheck::ProbeAdapter(UINT adapter) {
    // Stages are checked in rising order, so the returned stage says how far the adapter got.
    // m_Caps keeps the caps of the last adapter probed.
    if (FAILED(m_D3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &m_Caps))) return kStage_Caps;
    if (!Has32BitMode()) return kStage_No32BitMode;
    if (m_Caps.MaxTextureWidth < kMinTextureSize || m_Caps.MaxTextureHeight < kMinTextureSize)
        return kStage_TextureSize;
    D3DDISPLAYMODE display{};
    m_D3D->GetAdapterDisplayMode(adapter, &display);
    // An 8-bit palettized desktop mode is rejected before any device is created.
    if (display.Format == D3DFMT_P8) return kStage_Palette;
    // A windowed device on the desktop window, with one back buffer in the desktop format.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = display.Format;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = GetDesktopWindow();
    parameters.Windowed = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    if (FAILED(m_D3D->CreateDevice(adapter, D3DDEVTYPE_HAL, GetDesktopWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &parameters, &m_Device))) {
        // Cleared so that later adapters and the destructor see no device.
        m_Device = nullptr;
        return kStage_CreateDevice;
    }
    // TestDriver draws into 32-bit ARGB render-target textures when buffering; on failure the
    // device already created is released.
    if (FAILED(m_D3D->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, display.Format, D3DUSAGE_RENDERTARGET,
                                        D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8))) {
        ReleaseD3D(m_Device);
        return kStage_RenderTargetFormat;
    }
    return kStage_Passed;
}

int32_t HardwareCheck::CheckHardwareSupport() {
    const Direct3DCreate9Function create = D3D9Layer::GetCreateFunction();
    // Codes 1 and 2 come before any adapter stage, and the stage table starts at 3, so they never
    // collide.
    if (!create) return 1;
    m_D3D = create(D3D_SDK_VERSION);
    if (!m_D3D) return 2;
    int32_t furthest = kStage_None;
    const UINT count = m_D3D->GetAdapterCount();
    // The first passing adapter wins; later adapters are never probed.
    for (UINT adapter = 0; adapter < count; ++adapter) {
        const int32_t stage = ProbeAdapter(adapter);
        if (stage == kStage_Passed) {
            m_Adapter = static_cast<int32_t>(adapter);
            return PrepareDevice();
        }
        // Adapters stopping at stages 2 and 5 report stage 5, which maps to code 9.
        furthest = std::max(furthest, stage);
    }
    return SupportCodeOf(furthest);
}

int32_t HardwareCheck::PrepareDevice() {
    // A failed clear gives 10, beyond the stage codes 3 to 9.
    SetBaseRenderStates(m_Device);
    if (FAILED(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0))) return 10;
    // A null vertex shader selects the fixed-function pipeline.
    m_Device->SetVertexShader(nullptr);
    return 0;
}

int32_t HardwareCheck::TestDriver(bool usingBuffering) {
    // With no device there is nothing to test, and the driver counts as passed.
    if (!m_Device) return 0;
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    D3DMATRIX projection{};
    // Scales x and y by 2/1024, so a 1024-unit span fills -1..1; z is scaled by 1/12 and offset by
    // 1/6.
    projection._11 = 2.0f / kTestSize;
    projection._22 = 2.0f / kTestSize;
    projection._33 = 1.0f / 12.0f;
    projection._43 = 1.0f / 6.0f;
    projection._44 = 1.0f;
    m_Device->SetTransform(D3DTS_WORLD, &identity);
    m_Device->SetTransform(D3DTS_VIEW, &identity);
    m_Device->SetTransform(D3DTS_PROJECTION, &projection);

    int32_t code = 0;
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* targetSurface = nullptr;
    IDirect3DTexture9* system = nullptr;
    IDirect3DSurface9* systemSurface = nullptr;
    IDirect3DTexture9* managed = nullptr;
    // Each later step runs only while code is 0, so the first failure's code survives. The
    // releases at the end cover whatever was created.
    if (usingBuffering) {
        target = CreateTestTexture(m_Device, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, kCreateAttempts);
        if (!target) code = 1;
        // Code 1 already blocks this step when the target texture could not be made.
        if (!code && FAILED(target->GetSurfaceLevel(0, &targetSurface))) code = 2;
    }
    if (!code) {
        system = CreateTestTexture(m_Device, 0, D3DPOOL_SYSTEMMEM, kCreateAttempts);
        if (!system) code = 3;
    }
    if (!code) {
        // This result is unchecked; a null systemSurface is caught before the read-back and gives
        // 11.
        system->GetSurfaceLevel(0, &systemSurface);
        // Marks the whole system texture dirty, so UpdateTexture copies all of it into the target.
        if (LockAndUnlock(system, 5, 6, code)) system->AddDirtyRect(nullptr);
    }
    // UpdateTexture copies the system-memory texture into the default-pool render target; a
    // failure gives 7.
    if (!code && usingBuffering && FAILED(m_Device->UpdateTexture(system, target))) code = 7;
    if (!code) {
        managed = CreateTestTexture(m_Device, 0, D3DPOOL_MANAGED, 1);
        if (!managed) code = 8;
    }
    if (!code) LockAndUnlock(managed, 9, 10, code);
    // Draws the managed texture into the target, then reads the target back into the system
    // surface. Both are 1024x1024 ARGB, matching as GetRenderTargetData requires.
    if (!code && usingBuffering) {
        managed->AddDirtyRect(nullptr);
        DrawTestQuad(m_Device, targetSurface, managed);
        target->AddDirtyRect(nullptr);
        if (!systemSurface || FAILED(m_Device->GetRenderTargetData(targetSurface, systemSurface))) code = 11;
    }
    // Surfaces from GetSurfaceLevel hold their own references, so each is released along with its
    // texture.
    ReleaseD3D(managed);
    ReleaseD3D(systemSurface);
    ReleaseD3D(system);
    ReleaseD3D(targetSurface);
    ReleaseD3D(target);
    return code;
}
