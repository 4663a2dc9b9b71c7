/*
 * Checks that D3D9Layer's Direct3D 9 objects, run headless over adapter tables, behave as the
 * tests expect. The areas covered are failures, caps, argument checks, reference counts, device
 * loss, locking, memory limits, copies, presentation and use from a second thread. Each test sets
 * Options through CreateObject or SetOptions before creating anything. It then drives the device
 * through the fixture's helpers and reads back pixels, log lines or reference counts. TearDown
 * expects the device and object to end at zero references, so each test releases every object it
 * creates.
 */
#include <atomic>
#include <cstring>
#include <thread>

#include "D3D9Fixture.h"

namespace D3D9Test {
namespace {

using namespace D3D9Layer;

class DeviceTest : public D3D9Fixture {};

// Each case sets fresh options directly, without CreateObject, so m_D3D stays null and every
// object made here is released within the test.
TEST_F(DeviceTest, LoadingAndCreationCanFail) {
    struct {
        const char* name;
        bool library, entry, create;
        UINT sdk;
        bool loads, finds, creates;
    } cases[] = {
        {"all there", true, true, false, D3D_SDK_VERSION, true, true, true},
        {"no library", false, true, false, D3D_SDK_VERSION, false, false, false},
        {"no entry point", true, false, false, D3D_SDK_VERSION, true, false, false},
        {"creation fails", true, true, true, D3D_SDK_VERSION, true, true, false},
        {"wrong SDK version", true, true, false, 31, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.headless = true;
        o.libraryAvailable = c.library;
        o.entryPointAvailable = c.entry;
        o.createFails = c.create;
        SetOptions(o);
        EXPECT_EQ(c.loads, D3D9Layer::LoadLibrary());
        Direct3DCreate9Function create = GetCreateFunction();
        EXPECT_EQ(c.finds, create != nullptr);
        // With no entry point there is nothing to call, so the case ends after the lookup.
        if (!create) continue;
        // Each case passes its own SDK version; any other than D3D_SDK_VERSION must give null.
        IDirect3D9* d3d = create(c.sdk);
        EXPECT_EQ(c.creates, d3d != nullptr);
        if (d3d) {
            EXPECT_EQ(0u, d3d->Release());
        }
    }
    Options none;
    // noAdapters still yields an object, one that reports no adapters.
    none.noAdapters = true;
    SetOptions(none);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 0u);
    d3d->Release();
}

TEST_F(DeviceTest, AdaptersModesAndCapsComeFromTheTable) {
    Adapter second = TestAdapter();
    second.desktopMode = {1280, 1024, 60, D3DFMT_P8};
    second.maxTextureWidth = second.maxTextureHeight = 512;
    second.powerOfTwoOnly = true;
    second.squareOnly = true;
    second.separateAlphaBlend = false;
    second.blendOp = false;
    second.hardwareTransform = false;
    second.renderTargetFormat = false;
    // The four driver version parts pack into 16-bit halves: 6 and 14 into HighPart, 10 and 8681
    // into LowPart, as read back below.
    second.driverVersion[0] = 6;
    second.driverVersion[1] = 14;
    second.driverVersion[2] = 10;
    second.driverVersion[3] = 8681;
    Options o;
    o.adapters = {TestAdapter(), second};
    CreateObject(o);

    ASSERT_EQ(2u, m_D3D->GetAdapterCount());
    // TestAdapter lists four X8R8G8B8 modes and one R5G6B5; adapter 2 does not exist, so its count
    // is 0.
    EXPECT_EQ(4u, m_D3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8));
    EXPECT_EQ(1u, m_D3D->GetAdapterModeCount(0, D3DFMT_R5G6B5));
    EXPECT_EQ(0u, m_D3D->GetAdapterModeCount(2, D3DFMT_X8R8G8B8));
    D3DDISPLAYMODE mode;
    // Index 1 is the second 800 x 600 mode, at 75 Hz; index 4 is one past the last X8R8G8B8 mode.
    ASSERT_EQ(D3D_OK, m_D3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode));
    EXPECT_EQ(800u, mode.Width);
    EXPECT_EQ(75u, mode.RefreshRate);  // duplicates for refresh rates stay
    EXPECT_EQ(D3DERR_INVALIDCALL, m_D3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 4, &mode));
    ASSERT_EQ(D3D_OK, m_D3D->GetAdapterDisplayMode(1, &mode));
    EXPECT_EQ(D3DFMT_P8, mode.Format);
    EXPECT_NE(m_D3D->GetAdapterMonitor(0), m_D3D->GetAdapterMonitor(1));
    EXPECT_EQ(MonitorForDisplay(1), m_D3D->GetAdapterMonitor(1));

    D3DCAPS9 caps;
    ASSERT_EQ(D3D_OK, m_D3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
    // The first adapter keeps the table defaults: 4096 texels, any size, both blend caps and
    // hardware transform.
    EXPECT_EQ(4096u, caps.MaxTextureWidth);
    EXPECT_EQ(0u, caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY));
    EXPECT_EQ(D3DPMISCCAPS_SEPARATEALPHABLEND | D3DPMISCCAPS_BLENDOP,
              caps.PrimitiveMiscCaps & (D3DPMISCCAPS_SEPARATEALPHABLEND | D3DPMISCCAPS_BLENDOP));
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    ASSERT_EQ(D3D_OK, m_D3D->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps));
    EXPECT_EQ(512u, caps.MaxTextureHeight);
    EXPECT_EQ(D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY,
              caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY));
    EXPECT_EQ(0u, caps.PrimitiveMiscCaps & (D3DPMISCCAPS_SEPARATEALPHABLEND | D3DPMISCCAPS_BLENDOP));
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // Only HAL devices are offered.
    EXPECT_EQ(D3DERR_NOTAVAILABLE, m_D3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps));

    EXPECT_EQ(D3D_OK, m_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                               D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8));
    // Adapter 1 has renderTargetFormat off, so render-target textures are refused there; L8 is
    // refused even as a plain texture on adapter 0.
    EXPECT_EQ(D3DERR_NOTAVAILABLE, m_D3D->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                            D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8));
    EXPECT_EQ(D3DERR_NOTAVAILABLE, m_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                            D3DRTYPE_TEXTURE, D3DFMT_L8));

    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(D3D_OK, m_D3D->GetAdapterIdentifier(1, 0, &id));
    // The second adapter was copied from TestAdapter, so it keeps that description.
    EXPECT_STREQ("Test adapter", id.Description);
    EXPECT_EQ(6, id.DriverVersion.HighPart >> 16);
    EXPECT_EQ(14, id.DriverVersion.HighPart & 0xFFFF);
    EXPECT_EQ(10u, id.DriverVersion.LowPart >> 16);
    EXPECT_EQ(8681u, id.DriverVersion.LowPart & 0xFFFF);
}

TEST_F(DeviceTest, CreateDeviceChecksItsArguments) {
    Adapter noHardware = TestAdapter();
    noHardware.hardwareTransform = false;
    Adapter palettised = TestAdapter();
    palettised.desktopMode.Format = D3DFMT_P8;
    Options o;
    o.adapters = {TestAdapter(), noHardware, palettised};
    CreateObject(o);
    IDirect3DDevice9* device = nullptr;
    // Width and height 0 with format UNKNOWN ask for the desktop's values.
    D3DPRESENT_PARAMETERS p = Windowed(0, 0, D3DFMT_UNKNOWN);
    struct {
        const char* name;
        UINT adapter;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {"no vertex processing flag", 0, D3DCREATE_MULTITHREADED, D3DERR_INVALIDCALL},
        {"two vertex processing flags", 0,
         D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {"hardware without the cap", 1, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_NOTAVAILABLE},
        {"palettised desktop", 2, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_NOTAVAILABLE},
        {"software", 1, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case because CreateDevice writes the chosen size and format back into
        // p.
        p = Windowed(0, 0, D3DFMT_UNKNOWN);
        EXPECT_EQ(c.expected, m_D3D->CreateDevice(c.adapter, D3DDEVTYPE_HAL, nullptr, c.flags, &p, &device));
        // A failed creation must leave the pointer null.
        EXPECT_EQ(c.expected == D3D_OK, device != nullptr);
        if (device) {
            EXPECT_EQ(0u, device->Release());
        }
        device = nullptr;
    }
    // Windowed with size 0 takes the desktop's size and format, and says so.
    EXPECT_EQ(1024u, p.BackBufferWidth);
    EXPECT_EQ(768u, p.BackBufferHeight);
    EXPECT_EQ(D3DFMT_X8R8G8B8, p.BackBufferFormat);
    // Full screen needs a listed mode.
    p = Windowed(800, 600, D3DFMT_X8R8G8B8);
    p.Windowed = FALSE;
    // 800 x 600 X8R8G8B8 is in the mode list, so full screen succeeds.
    EXPECT_EQ(D3D_OK, m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device));
    if (device) device->Release();
    p.BackBufferWidth = 801;
    // 801 x 600 matches no mode. The failed call leaves nothing to release, and m_Device stays
    // null, so TearDown checks only the object.
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device));
}

TEST_F(DeviceTest, ReferencesAreCounted) {
    MakeDevice();
    // The fixture holds the device, its vertex buffer and its declaration.
    EXPECT_EQ(4u, m_Device->AddRef());
    EXPECT_EQ(3u, m_Device->Release());
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_Device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    // Level count 0 asks for the full chain: 4 x 4, 2 x 2 and 1 x 1.
    EXPECT_EQ(3u, texture->GetLevelCount());
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(1, &level));
    EXPECT_EQ(3u, texture->AddRef());  // creation, level, this one
    EXPECT_EQ(2u, texture->Release());
    // The level's reference counts on its texture, so releasing it leaves the texture at 1.
    EXPECT_EQ(1u, level->Release());
    D3DSURFACE_DESC desc;
    EXPECT_EQ(D3D_OK, texture->GetLevelDesc(1, &desc));
    EXPECT_EQ(2u, desc.Width);
    IDirect3DDevice9* owner = nullptr;
    // GetDevice adds a device reference, which is released at once.
    texture->GetDevice(&owner);
    EXPECT_EQ(m_Device, owner);
    owner->Release();
    // A binding holds a reference, as the runtime's does, so a texture that
    // another thread releases stays whole while it is drawn with; it goes
    // when it is unbound.
    m_Device->SetTexture(0, texture);
    EXPECT_EQ(1u, texture->Release());
    RendererStates();
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    // Unbinding releases the texture's last reference.
    m_Device->SetTexture(0, nullptr);
    // Back-buffer references count on the device.
    IDirect3DSurface9* back = nullptr;
    m_Device->GetRenderTarget(0, &back);
    // Device references are the fixture's, the buffer's, the declaration's and the back buffer's;
    // this AddRef makes 5.
    EXPECT_EQ(5u, m_Device->AddRef());
    m_Device->Release();
    back->Release();
}

TEST_F(DeviceTest, LostDeviceCycle) {
    MakeDevice();
    std::vector<uint32_t> texels = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    // Texel 3 of this 2 x 2 texture is read back after the reset to show it survived.
    IDirect3DTexture9* managed = MakeTexture(2, 2, texels);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(D3D_OK, m_Device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                              &target, nullptr));
    EXPECT_EQ(D3D_OK, m_Device->TestCooperativeLevel());

    LoseDevice(m_Device);
    EXPECT_EQ(D3DERR_DEVICELOST, m_Device->TestCooperativeLevel());
    EXPECT_EQ(D3DERR_DEVICELOST, m_Device->Present(nullptr, nullptr, nullptr, nullptr));
    D3DPRESENT_PARAMETERS p = Windowed(16, 16, D3DFMT_X8R8G8B8);
    EXPECT_EQ(D3DERR_DEVICELOST, m_Device->Reset(&p));
    // Drawing on a lost device is accepted and dropped.
    m_Device->BeginScene();
    EXPECT_EQ(D3D_OK, m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    m_Device->EndScene();

    AllowReset(m_Device);
    EXPECT_EQ(D3DERR_DEVICENOTRESET, m_Device->TestCooperativeLevel());
    // Default-pool objects still alive: the render target and the vertex buffer.
    EXPECT_EQ(2, LiveDefaultPoolObjects(m_Device));
    // Reset is refused while default-pool objects live, and the refusal logs how many there are.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->Reset(&p));
    EXPECT_TRUE(Logged("2 default-pool objects"));
    EXPECT_EQ(D3DERR_DEVICENOTRESET, m_Device->TestCooperativeLevel());
    // Reset dropped the bindings, so the bound vertex buffer goes with the
    // test's reference.
    target->Release();
    m_Buffer->Release();
    // Nulled so TearDown does not release it a second time.
    m_Buffer = nullptr;
    EXPECT_EQ(0, LiveDefaultPoolObjects(m_Device));
    p = Windowed(8, 4, D3DFMT_X8R8G8B8);
    ASSERT_EQ(D3D_OK, m_Device->Reset(&p));
    EXPECT_EQ(D3D_OK, m_Device->TestCooperativeLevel());
    // Reset restored the default states and the new back buffer.
    DWORD lighting = 0;
    m_Device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(DWORD(TRUE), lighting);
    D3DVIEWPORT9 viewport;
    m_Device->GetViewport(&viewport);
    // The viewport follows the new 8 x 4 back buffer.
    EXPECT_EQ(8u, viewport.Width);
    // The managed texture kept its content.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    // Row 1 starts Pitch/4 texels in, so index Pitch/4 + 1 is texel (1, 1), the last of the four.
    EXPECT_EQ(0xFFA0B0C0u, static_cast<uint32_t*>(locked.pBits)[locked.Pitch / 4 + 1]);
    managed->UnlockRect(0);
    managed->Release();
    EXPECT_EQ(D3D_OK, m_Device->Present(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(DeviceTest, LockingRules) {
    Options o;
    o.extraPitchBytes = 12;
    // CreateObject comes first, so MakeDevice's CreateDevice reuses this object with the extra
    // pitch in force.
    CreateObject(o);
    MakeDevice();
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* target = nullptr;
    IDirect3DTexture9* dynamic = nullptr;
    m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr);
    m_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr);
    m_Device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(4 * 4 + 12, locked.Pitch);  // strict option: rows wider than width x 4
    // A second lock of a locked level fails, as does unlocking a level that is not locked.
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3D_OK, managed->UnlockRect(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->UnlockRect(0));
    RECT inside{1, 2, 3, 4}, outside{1, 2, 5, 4};
    void* base = nullptr;
    ASSERT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    base = locked.pBits;
    managed->UnlockRect(0);
    ASSERT_EQ(D3D_OK, managed->LockRect(0, &locked, &inside, 0));
    // The rectangle's top-left corner (1, 2) lies 2 rows of 28 bytes plus 1 texel of 4 bytes in,
    // at base + 60.
    EXPECT_EQ(static_cast<uint8_t*>(base) + 2 * (4 * 4 + 12) + 4, locked.pBits);
    managed->UnlockRect(0);
    // Right edge 5 passes the width of 4.
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, &outside, 0));
    // The texture has one level, so level 1 does not exist.
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(1, &locked, nullptr, 0));
    // Default-pool render targets and the back buffer cannot be locked, but a dynamic default-pool
    // texture can.
    EXPECT_EQ(D3DERR_INVALIDCALL, target->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3D_OK, dynamic->LockRect(0, &locked, nullptr, 0));
    dynamic->UnlockRect(0);
    IDirect3DSurface9* back = nullptr;
    m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(D3DERR_INVALIDCALL, back->LockRect(&locked, nullptr, 0));
    back->Release();

    IDirect3DVertexBuffer9* still = nullptr;
    m_Device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &still, nullptr);
    void* data = nullptr;
    // DISCARD is only for dynamic buffers; this one is managed.
    EXPECT_EQ(D3DERR_INVALIDCALL, still->Lock(0, 0, &data, D3DLOCK_DISCARD));
    EXPECT_EQ(D3D_OK, still->Lock(24, 48, &data, 0));
    EXPECT_EQ(D3D_OK, still->Unlock());
    // Bytes 64..112 run past the 96-byte buffer, and the failed lock leaves nothing to unlock.
    EXPECT_EQ(D3DERR_INVALIDCALL, still->Lock(64, 48, &data, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, still->Unlock());
    EXPECT_EQ(D3D_OK, m_Buffer->Lock(0, 0, &data, D3DLOCK_NOOVERWRITE));
    m_Buffer->Unlock();
    still->Release();
    managed->Release();
    target->Release();
    dynamic->Release();
}

TEST_F(DeviceTest, TextureLimitsAndVideoMemoryBudget) {
    Adapter small = TestAdapter();
    small.maxTextureWidth = small.maxTextureHeight = 512;
    small.powerOfTwoOnly = true;
    small.squareOnly = true;
    Options o;
    o.adapters = {small};
    // 300 KB is 307200 bytes, less than one 512 x 512 A8R8G8B8 texture of 1048576 bytes.
    o.videoMemoryBytes = 300 * 1024;
    CreateObject(o);
    MakeDevice();
    // Read after MakeDevice and used as the base for the budget checks below.
    const UINT budgetLeft = m_Device->GetAvailableTextureMem();
    IDirect3DTexture9* t = nullptr;
    struct {
        const char* name;
        UINT w, h;
        DWORD usage;
        D3DPOOL pool;
        HRESULT expected;
        // The default member initializer lets every case but the last leave the format out.
        D3DFORMAT format = D3DFMT_A8R8G8B8;
    } cases[] = {
        {"not a power of two", 300, 200, 0, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"not square", 512, 256, 0, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"too large", 1024, 1024, 0, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"managed memory is not budgeted", 512, 512, 0, D3DPOOL_MANAGED, D3D_OK},
        {"over the budget", 512, 512, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DERR_OUTOFVIDEOMEMORY},
        {"unsupported format", 16, 16, 0, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, D3DFMT_L8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, m_Device->CreateTexture(c.w, c.h, 1, c.usage, c.format, c.pool, &t, nullptr));
        if (t) t->Release();
        t = nullptr;
    }
    // The L8 case is logged as well as refused.
    EXPECT_TRUE(Logged("CreateTexture: a format other than A8R8G8B8 and X8R8G8B8 is not supported"));
    ASSERT_EQ(D3D_OK, m_Device->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                              &t, nullptr));
    // 128 x 128 at 4 bytes a texel takes 65536 bytes from the budget, and releasing the texture
    // gives them back.
    EXPECT_EQ(budgetLeft - 128 * 128 * 4, m_Device->GetAvailableTextureMem());
    t->Release();
    EXPECT_EQ(budgetLeft, m_Device->GetAvailableTextureMem());
    EXPECT_EQ(D3D_OK, m_Device->EvictManagedResources());
}

TEST_F(DeviceTest, CopiesBetweenPools) {
    MakeDevice(4, 4);
    IDirect3DSurface9* system = nullptr;
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* level = nullptr;
    m_Device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr);
    m_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr);
    target->GetSurfaceLevel(0, &level);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, system->LockRect(&locked, nullptr, 0));
    // Row 0 holds 0, 0x11111111, 0x22222222 and 0x33333333.
    for (int i = 0; i < 4; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0x11111111u * i;
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->UpdateSurface(system, nullptr, level, nullptr));  // locked
    system->UnlockRect();
    EXPECT_EQ(D3D_OK, m_Device->UpdateSurface(system, nullptr, level, nullptr));
    // UpdateSurface goes only from system memory to the default pool.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->UpdateSurface(level, nullptr, system, nullptr));
    RECT fill{2, 0, 4, 1};
    // Columns 2 and 3 of row 0 take the fill colour, and columns 0 and 1 keep the copied values,
    // as checked below.
    EXPECT_EQ(D3D_OK, m_Device->ColorFill(level, &fill, 0xCAFEBABE));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->ColorFill(system, nullptr, 0));
    std::vector<uint32_t> row = ReadSurface(level);
    EXPECT_EQ((std::vector<uint32_t>{0, 0x11111111, 0xCAFEBABE, 0xCAFEBABE}),
              std::vector<uint32_t>(row.begin(), row.begin() + 4));
    // GetRenderTargetData goes only from a render target to system memory, never the other way.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->GetRenderTargetData(system, level));

    IDirect3DTexture9* sysTexture = nullptr;
    m_Device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sysTexture, nullptr);
    // A system-memory texture cannot be bound for drawing.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->SetTexture(0, sysTexture));
    EXPECT_EQ(D3D_OK, m_Device->UpdateTexture(sysTexture, target));  // extra source levels are skipped
    // UpdateTexture, like UpdateSurface, goes only from system memory to the default pool.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->UpdateTexture(target, sysTexture));
    sysTexture->Release();
    level->Release();
    target->Release();
    system->Release();
}

TEST_F(DeviceTest, IndicesAreCheckedAgainstTheVertexBuffer) {
    MakeDevice(4, 4, D3DFMT_A8R8G8B8);
    RendererStates();
    Untextured();
    // The four vertices cover the whole 4 x 4 target in pixel coordinates.
    std::vector<Vertex> quad = {{-0.5f, -0.5f, 0, 0xFFFFFFFF, 0, 0},
                                {3.5f, -0.5f, 0, 0xFFFFFFFF, 0, 0},
                                {-0.5f, 3.5f, 0, 0xFFFFFFFF, 0, 0},
                                {3.5f, 3.5f, 0, 0xFFFFFFFF, 0, 0}};
    void* data;
    m_Buffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
    std::memcpy(data, quad.data(), quad.size() * sizeof(Vertex));
    m_Buffer->Unlock();
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        SCOPED_TRACE(format);
        FillTarget(0);
        IDirect3DIndexBuffer9* indices = nullptr;
        const UINT size = format == D3DFMT_INDEX16 ? 2 : 4;
        ASSERT_EQ(D3D_OK, m_Device->CreateIndexBuffer(8 * size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, format,
                                                      D3DPOOL_DEFAULT, &indices, nullptr));
        // The first six indices make two triangles; index 9 at position 7 points past the four
        // vertices.
        const uint32_t values[8] = {0, 1, 2, 2, 1, 3, 1, 9};
        indices->Lock(0, 0, &data, D3DLOCK_DISCARD);
        for (int i = 0; i < 8; ++i) {
            if (size == 2)
                static_cast<uint16_t*>(data)[i] = uint16_t(values[i]);
            else
                static_cast<uint32_t*>(data)[i] = values[i];
        }
        indices->Unlock();
        m_Device->SetIndices(indices);
        m_Device->BeginScene();
        // Start 6 with one triangle reads indices 6, 7 and 8, but the buffer holds only eight.
        EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 6, 1));  // past the end
        // With NumVertices 3, index 3 in the second triangle falls outside 0..2.
        EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2));  // index 3
        // Base vertex 61 moves index 3 to vertex 64, one past the fixture's 64-vertex buffer.
        EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 61, 0, 4, 0, 2));  // buffer
        // Refused draws leave the cleared target untouched.
        EXPECT_EQ(std::vector<uint32_t>(16, 0), ReadTarget());
        EXPECT_EQ(D3D_OK, m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2));
        m_Device->EndScene();
        EXPECT_EQ(std::vector<uint32_t>(16, 0xFFFFFFFF), ReadTarget());
        // The binding keeps its own reference until the next SetIndices replaces it or TearDown's
        // Unbind clears it.
        indices->Release();
    }
    IDirect3DIndexBuffer9* bad = nullptr;
    // An index buffer needs the INDEX16 or INDEX32 format.
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_Device->CreateIndexBuffer(12, D3DUSAGE_DYNAMIC, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, &bad, nullptr));
}

TEST_F(DeviceTest, UnsupportedCallsWarnAndFail) {
    MakeDevice();
    // Each call runs while the list is built. The loop then checks that every call failed and that
    // its name was logged.
    struct {
        const char* call;
        HRESULT result;
    } cases[] = {
        {"SetRenderState", m_Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME)},
        {"SetRenderState", m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR)},
        {"SetTextureStageState", m_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD)},
        {"SetSamplerState", m_Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR)},
        {"SetVertexShader", m_Device->SetVertexShader(reinterpret_cast<IDirect3DVertexShader9*>(8))},
        {"Present", m_Device->Present(reinterpret_cast<const RECT*>(8), nullptr, nullptr, nullptr)},
        {"SetRenderTarget", m_Device->SetRenderTarget(1, nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_TRUE(FAILED(c.result));
        EXPECT_TRUE(Logged(c.call));
    }
    // Unbinding the vertex shader is allowed, unlike setting one.
    EXPECT_EQ(D3D_OK, m_Device->SetVertexShader(nullptr));
}

TEST_F(DeviceTest, ErrorTexts) {
    EXPECT_STREQ("D3DERR_DEVICELOST", DXGetErrorString9(D3DERR_DEVICELOST));
    EXPECT_STREQ("D3DERR_OUTOFVIDEOMEMORY", DXGetErrorString9(D3DERR_OUTOFVIDEOMEMORY));
    EXPECT_STREQ("Invalid call.", DXGetErrorDescription9(D3DERR_INVALIDCALL));
    EXPECT_STREQ("Unknown", DXGetErrorString9(0x12345));
    // The error constants keep the standard Direct3D 9 values.
    EXPECT_EQ(static_cast<HRESULT>(0x8876086C), D3DERR_INVALIDCALL);
    EXPECT_EQ(static_cast<HRESULT>(0x88760868), D3DERR_DEVICELOST);
}

TEST_F(DeviceTest, PresentsToMemoryAndScramblesWhenStrict) {
    Options o;
    // One option scrambles surfaces when they are made, the other scrambles the back buffer after
    // each Present.
    o.scrambleNewSurfaces = true;
    o.scrambleAfterPresent = true;
    CreateObject(o);
    MakeDevice(4, 2);
    Frame frame;
    EXPECT_FALSE(GetPresentedFrame(m_Device, frame));
    IDirect3DTexture9* target = nullptr;
    m_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    std::vector<uint32_t> fresh = ReadSurface(level);
    EXPECT_NE(std::vector<uint32_t>(16, 0), fresh);
    level->Release();
    target->Release();

    FillTarget(0xFF336699);
    ASSERT_EQ(D3D_OK, m_Device->Present(nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(GetPresentedFrame(m_Device, frame));
    EXPECT_EQ(4u, frame.width);
    EXPECT_EQ(2u, frame.height);
    EXPECT_EQ(1u, frame.presentCount);
    // The frame holds the back buffer as it was at Present, 4 x 2 pixels, before it was scrambled.
    EXPECT_EQ(std::vector<uint32_t>(8, 0xFF336699), frame.pixels);
    EXPECT_NE(std::vector<uint32_t>(8, 0xFF336699), ReadTarget());
}

TEST_F(DeviceTest, PresentHandlerTakesFramesOverOrLeavesThem) {
    MakeDevice(4, 2);
    HWND window = reinterpret_cast<HWND>(0x1234);
    std::vector<uint32_t> handed;
    HWND handedTo = nullptr;
    bool take = true;
    SetPresentHandler([&](HWND target, const uint32_t* pixels, int width, int height, int pitch) {
        handedTo = target;
        handed.clear();
        // pitch is counted in pixels here, since it steps through a uint32_t pointer.
        for (int y = 0; y < height; ++y) handed.insert(handed.end(), pixels + y * pitch, pixels + y * pitch + width);
        return take;
    });
    FillTarget(0xFF102030);
    ASSERT_EQ(D3D_OK, m_Device->Present(nullptr, nullptr, window, nullptr));
    EXPECT_EQ(window, handedTo);
    EXPECT_EQ(std::vector<uint32_t>(8, 0xFF102030), handed);
    Frame frame;
    EXPECT_FALSE(GetPresentedFrame(m_Device, frame)) << "a frame taken over is the handler's alone";

    take = false;
    ASSERT_EQ(D3D_OK, m_Device->Present(nullptr, nullptr, window, nullptr));
    ASSERT_TRUE(GetPresentedFrame(m_Device, frame));
    EXPECT_EQ(std::vector<uint32_t>(8, 0xFF102030), frame.pixels);
    // The handler captures this test's locals by reference, so it is removed before they go.
    SetPresentHandler(nullptr);
}

TEST_F(DeviceTest, CursorProperties) {
    MakeDevice();
    int notified = 0;
    SetCursorHandler([&](const Cursor&) { ++notified; });
    IDirect3DTexture9* image = MakeTexture(2, 2, {1, 2, 3, 4});
    IDirect3DSurface9* surface = nullptr;
    image->GetSurfaceLevel(0, &surface);
    // A hot spot of 2 lies outside the 2-pixel-wide image; 1 is accepted.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Device->SetCursorProperties(2, 0, surface));
    EXPECT_EQ(D3D_OK, m_Device->SetCursorProperties(1, 0, surface));
    // ShowCursor answers the earlier visibility: hidden at first, shown on the second call.
    EXPECT_EQ(FALSE, m_Device->ShowCursor(TRUE));
    EXPECT_EQ(TRUE, m_Device->ShowCursor(TRUE));
    Cursor cursor;
    ASSERT_TRUE(GetCursor(m_Device, cursor));
    EXPECT_EQ(1u, cursor.hotSpotX);
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), cursor.pixels);
    EXPECT_EQ(2, notified);
    SetCursorHandler(nullptr);
    surface->Release();
    image->Release();
}

// The loader makes textures (the default pool's budget is shared with the
// game thread, which reads it every frame) and drops its hold on the texture
// the game thread is drawing with: the binding keeps that one whole.
TEST_F(DeviceTest, LoaderThreadWorksWhileTheGameThreadDraws) {
    MakeDevice();
    RendererStates();
    IDirect3DTexture9* drawn = MakeTexture(1, 1, {0xFFFFFFFF});
    drawn->AddRef();  // the loader's hold
    // The binding makes the count 3. After the release below it is 2: the loader's hold and the
    // binding.
    m_Device->SetTexture(0, drawn);
    drawn->Release();  // the game thread keeps only the binding
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 50; ++i) {
            // Odd rounds make default-pool textures, which draw on the shared budget; even rounds
            // make managed ones, which are filled through a lock.
            const D3DPOOL pool = i % 2 ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
            IDirect3DTexture9* t = nullptr;
            // A failed creation ends the loop early, but done is still set, so the game loop
            // stops.
            if (FAILED(m_Device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, pool, &t, nullptr))) break;
            D3DLOCKED_RECT locked;
            if (pool == D3DPOOL_MANAGED && SUCCEEDED(t->LockRect(0, &locked, nullptr, 0))) {
                std::memset(locked.pBits, i, 32 * size_t(locked.Pitch));
                t->UnlockRect(0);
            }
            t->Release();
            // Halfway through, the loader drops its hold, so the binding becomes the texture's
            // only reference while the game thread draws.
            if (i == 25) drawn->Release();
        }
        done = true;
    });
    // The do-while draws at least once, even if the loader has already finished.
    do {
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFF808080);
        EXPECT_GT(m_Device->GetAvailableTextureMem(), 0u);
    } while (!done);
    loader.join();
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFF808080);
    // The white 1 x 1 texture modulated by 0xFF808080 leaves that colour on all 256 pixels of the
    // 16 x 16 target.
    EXPECT_EQ(std::vector<uint32_t>(256, 0xFF808080), ReadTarget());
    EXPECT_EQ(1, LiveDefaultPoolObjects(m_Device));  // the fixture's vertex buffer
}

}  // namespace
}  // namespace D3D9Test
