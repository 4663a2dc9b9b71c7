/*
 * Gives the Direct3D 9 tests a headless device from D3D9Layer, over a table of fake adapters, with
 * a log they can search. CreateObject applies the options, and CreateDevice makes the object on
 * demand. MakeDevice adds a vertex declaration and a 64-vertex dynamic buffer, which Draw refills
 * on every call. TearDown unbinds everything, releases the helpers' objects and expects the device
 * and object to reach zero references, so each test must release what it creates. It then restores
 * default options for the next test.
 */
#include "D3D9Fixture.h"

#include <cstring>

namespace D3D9Test {

using namespace D3D9Layer;

Adapter TestAdapter() {
    Adapter a;
    a.description = "Test adapter";
    // Four modes are X8R8G8B8, two of them 800 x 600 at different refresh rates, and one is
    // R5G6B5; the mode tests count on this.
    a.desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    a.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8},
               {640, 480, 60, D3DFMT_R5G6B5}, {16, 16, 60, D3DFMT_X8R8G8B8}};
    return a;
}

void D3D9Fixture::SetUp() {
    // The sink captures this fixture, so TearDown clears it before the fixture is gone.
    SetLogSink([this](LogLevel, const std::string& text) { m_Log.push_back(text); });
}

void D3D9Fixture::TearDown() {
    // The buffer and declaration each hold a device reference, so they are unbound and released
    // before the device's count is expected to reach zero.
    if (m_Device) Unbind(m_Device);
    if (m_Buffer) m_Buffer->Release();
    if (m_Declaration) m_Declaration->Release();
    if (m_Device) {
        EXPECT_EQ(0u, m_Device->Release()) << "a test leaked a device reference";
    }
    if (m_D3D) {
        EXPECT_EQ(0u, m_D3D->Release());
    }
    // Options are set through a free function, so defaults are restored for whatever runs next.
    SetOptions(Options{});
    SetLogSink(nullptr);
}

// Bindings hold references, as the runtime's do: a device is released only
// once nothing is bound to it.
void D3D9Fixture::Unbind(IDirect3DDevice9* device) {
    for (DWORD stage = 0; stage < 8; ++stage) device->SetTexture(stage, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexDeclaration(nullptr);
    IDirect3DSurface9* backBuffer = nullptr;
    // Setting the back buffer as target 0 drops any other render target a test bound;
    // GetBackBuffer adds a reference, which is released once the target is set.
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer) == D3D_OK) {
        device->SetRenderTarget(0, backBuffer);
        backBuffer->Release();
    }
}

void D3D9Fixture::CreateObject(Options options) {
    // Headless is forced whatever the caller asks, and an empty adapter list gets the single
    // TestAdapter.
    options.headless = true;
    if (options.adapters.empty()) options.adapters = {TestAdapter()};
    SetOptions(options);
    m_D3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, m_D3D);
}

D3DPRESENT_PARAMETERS D3D9Fixture::Windowed(UINT width, UINT height, D3DFORMAT format) const {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = format;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    return p;
}

HRESULT D3D9Fixture::CreateDevice(UINT width, UINT height, D3DFORMAT format, DWORD flags) {
    if (!m_D3D) CreateObject();
    D3DPRESENT_PARAMETERS p = Windowed(width, height, format);
    // Flags of 0 choose multithreaded hardware vertex processing on adapter 0.
    return m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                               flags ? flags : D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                               &m_Device);
}

void D3D9Fixture::MakeDevice(UINT width, UINT height, D3DFORMAT format) {
    ASSERT_EQ(D3D_OK, CreateDevice(width, height, format));
    // Offsets 0, 12 and 16 follow Vertex: three floats of 12 bytes, a 4-byte colour, then two
    // floats, 24 bytes in all.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ASSERT_EQ(D3D_OK, m_Device->CreateVertexDeclaration(elements, &m_Declaration));
    // Room for 64 vertices; Draw copies without a size check, so callers keep to 64.
    ASSERT_EQ(D3D_OK, m_Device->CreateVertexBuffer(64 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                                   D3DPOOL_DEFAULT, &m_Buffer, nullptr));
    m_Device->SetVertexDeclaration(m_Declaration);
    m_Device->SetStreamSource(0, m_Buffer, 0, sizeof(Vertex));
    SetPixelProjection(width, height);
}

void D3D9Fixture::SetPixelProjection(UINT width, UINT height) {
    D3DMATRIX m{};
    // Maps pixel x 0..width to -1..1 and y 0..height to 1..-1; on a 16-pixel target x = 16 gives
    // 16 x 2/16 - 1 = 1.
    m._11 = float(2.0 / width);
    m._22 = float(-2.0 / height);
    m._33 = 1;
    m._41 = -1;
    m._42 = 1;
    m._44 = 1;
    m_Device->SetTransform(D3DTS_PROJECTION, &m);
}

void D3D9Fixture::RendererStates() {
    m_Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

void D3D9Fixture::Blend(DWORD src, DWORD dest, DWORD op) {
    // Blending stays on for later draws until a test changes it.
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_SRCBLEND, src);
    m_Device->SetRenderState(D3DRS_DESTBLEND, dest);
    m_Device->SetRenderState(D3DRS_BLENDOP, op);
}

void D3D9Fixture::Untextured() {
    m_Device->SetTexture(0, nullptr);
    // Stage 0 then passes the vertex colour and alpha straight through.
    m_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

void D3D9Fixture::Draw(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices) {
    void* data = nullptr;
    // Discarding the whole buffer on each call lets every draw overwrite the previous draw's
    // vertices.
    ASSERT_EQ(D3D_OK, m_Buffer->Lock(0, 0, &data, D3DLOCK_DISCARD));
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
    ASSERT_EQ(D3D_OK, m_Buffer->Unlock());
    UINT n = UINT(vertices.size());
    // The primitive count follows from the type: 6 vertices make 2 triangles in a list, and Quad's
    // 4 make 2 in a strip.
    UINT count = type == D3DPT_TRIANGLELIST ? n / 3
                 : type == D3DPT_LINELIST   ? n / 2
                 : type == D3DPT_LINESTRIP  ? n - 1
                                            : n - 2;
    ASSERT_EQ(D3D_OK, m_Device->BeginScene());
    EXPECT_EQ(D3D_OK, m_Device->DrawPrimitive(type, 0, count));
    ASSERT_EQ(D3D_OK, m_Device->EndScene());
}

void D3D9Fixture::Quad(float x0, float y0, float x1, float y1, D3DCOLOR color, float u0, float v0, float u1,
                       float v1) {
    // Corners go top-left, top-right, bottom-left, bottom-right, so the strip's two triangles
    // cover the rectangle.
    Draw(D3DPT_TRIANGLESTRIP, {{x0, y0, 0, color, u0, v0},
                               {x1, y0, 0, color, u1, v0},
                               {x0, y1, 0, color, u0, v1},
                               {x1, y1, 0, color, u1, v1}});
}

IDirect3DTexture9* D3D9Fixture::MakeTexture(UINT width, UINT height, const std::vector<uint32_t>& pixels,
                                            D3DFORMAT format) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3D_OK, m_Device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr));
    if (!texture) return nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    // Rows are copied one by one at the locked pitch, which may exceed width x 4 as with the
    // extraPitchBytes option; pixels must hold width x height values.
    for (UINT y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &pixels[y * width], width * 4);
    EXPECT_EQ(D3D_OK, texture->UnlockRect(0));
    return texture;
}

std::vector<uint32_t> D3D9Fixture::ReadSurface(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    // Render targets cannot be locked, so the surface is first copied to a system-memory surface
    // and read there.
    EXPECT_EQ(D3D_OK, m_Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                            &copy, nullptr));
    EXPECT_EQ(D3D_OK, m_Device->GetRenderTargetData(surface, copy));
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    std::vector<uint32_t> pixels(desc.Width * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&pixels[y * desc.Width], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
    copy->UnlockRect();
    copy->Release();
    return pixels;
}

std::vector<uint32_t> D3D9Fixture::ReadTarget() {
    IDirect3DSurface9* target = nullptr;
    // GetRenderTarget adds a reference, released after the read.
    EXPECT_EQ(D3D_OK, m_Device->GetRenderTarget(0, &target));
    std::vector<uint32_t> pixels = ReadSurface(target);
    target->Release();
    return pixels;
}

void D3D9Fixture::FillTarget(D3DCOLOR color) {
    EXPECT_EQ(D3D_OK, m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0));
}

bool D3D9Fixture::Logged(const std::string& text) const {
    // Matches any substring of any logged line.
    for (const std::string& line : m_Log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace D3D9Test
