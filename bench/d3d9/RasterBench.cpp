// Fill rates of the Direct3D 9 stand-in's rasterizer, headless, one core.
// "pixels" is the rate of pixels written.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Layer.h"

namespace {

struct Vertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};

class Scene {
public:
    Scene(UINT width, UINT height) : m_Width(width), m_Height(height) {
        D3D9Layer::Options options;
        options.headless = true;
        options.videoMemoryBytes = 1ull << 30;
        D3D9Layer::Adapter adapter = D3D9Layer::VirtualAdapter();
        adapter.maxTextureWidth = adapter.maxTextureHeight = 4096;
        options.adapters = {adapter};
        D3D9Layer::SetOptions(options);
        m_D3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.Windowed = TRUE;
        p.hDeviceWindow = reinterpret_cast<HWND>(1);
        m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                            D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &m_Device);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        m_Device->CreateVertexDeclaration(elements, &m_Declaration);
        m_Device->CreateVertexBuffer(4096 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                     D3DPOOL_DEFAULT, &m_Buffer, nullptr);
        m_Device->SetVertexDeclaration(m_Declaration);
        m_Device->SetStreamSource(0, m_Buffer, 0, sizeof(Vertex));
        D3DMATRIX m{};
        m._11 = float(2.0 / width);
        m._22 = float(-2.0 / height);
        m._33 = 1;
        m._41 = -1;
        m._42 = 1;
        m._44 = 1;
        m_Device->SetTransform(D3DTS_PROJECTION, &m);
        m_Device->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        m_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }

    ~Scene() {
        for (IDirect3DTexture9* t : m_Textures) t->Release();
        m_Buffer->Release();
        m_Declaration->Release();
        m_Device->Release();
        m_D3D->Release();
        D3D9Layer::SetOptions({});
    }

    // A texture whose texels vary, with the given alpha (or a varying one when alpha < 0).
    IDirect3DTexture9* Texture(UINT w, UINT h, int alpha) {
        IDirect3DTexture9* t = nullptr;
        m_Device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
        D3DLOCKED_RECT locked;
        t->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < w; ++x) {
                uint32_t a = alpha >= 0 ? uint32_t(alpha) : (x * 7 + y * 3) & 255;
                row[x] = (a << 24) | ((x * 5) & 255) << 16 | ((y * 3) & 255) << 8 | ((x + y) & 255);
            }
        }
        t->UnlockRect(0);
        m_Textures.push_back(t);
        return t;
    }

    void Blend(bool on, DWORD src = D3DBLEND_SRCALPHA, DWORD dest = D3DBLEND_INVSRCALPHA) {
        m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, on);
        m_Device->SetRenderState(D3DRS_SRCBLEND, src);
        m_Device->SetRenderState(D3DRS_DESTBLEND, dest);
    }

    // Quads centred at (cx, cy), w x h, rotated by `angle`, added to the batch.
    void AddQuad(float cx, float cy, float w, float h, float angle, D3DCOLOR color) {
        const float c = std::cos(angle), s = std::sin(angle);
        const float corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        Vertex q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = {cx + corners[i][0] * c - corners[i][1] * s, cy + corners[i][0] * s + corners[i][1] * c, 0, color,
                    uv[i][0], uv[i][1]};
        for (int i : {0, 1, 2, 2, 1, 3}) m_Batch.push_back(q[i]);
    }

    // A 1:1 full-screen quad with the graphics context's half-pixel shift.
    void AddScreenQuad() { AddQuad(m_Width / 2.0f - 0.5f, m_Height / 2.0f - 0.5f, float(m_Width), float(m_Height), 0, 0xFFFFFFFF); }

    void Flush() {
        void* data;
        m_Buffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
        std::memcpy(data, m_Batch.data(), m_Batch.size() * sizeof(Vertex));
        m_Buffer->Unlock();
        m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(m_Batch.size() / 3));
        m_Batch.clear();
    }

    IDirect3DDevice9* Device() { return m_Device; }
    UINT m_Width, m_Height;

private:
    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    IDirect3DVertexBuffer9* m_Buffer = nullptr;
    std::vector<IDirect3DTexture9*> m_Textures;
    std::vector<Vertex> m_Batch;
};

enum Kind { Opaque, Blended, Additive, Scaled, Rotated };

void BM_Quad(benchmark::State& state) {
    const UINT w = UINT(state.range(0)), h = UINT(state.range(1));
    const Kind kind = Kind(state.range(2));
    Scene scene(w, h);
    IDirect3DDevice9* d = scene.Device();
    if (kind == Scaled || kind == Rotated)
        d->SetTexture(0, scene.Texture(256, 256, 160));
    else
        d->SetTexture(0, scene.Texture(w, h, kind == Opaque ? 255 : -1));
    scene.Blend(kind != Opaque, D3DBLEND_SRCALPHA, kind == Additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    double pixels = double(w) * h;
    for (auto _ : state) {
        d->BeginScene();
        if (kind == Rotated) {
            // Rotated by 30 degrees and large enough to cover the screen.
            float side = float(w + h);
            scene.AddQuad(w / 2.0f, h / 2.0f, side, side, 0.5236f, 0xFFFFFFFF);
        } else if (kind == Scaled) {
            scene.AddQuad(w / 2.0f - 0.5f, h / 2.0f - 0.5f, float(w), float(h), 0, 0xFFFFFFFF);
        } else {
            scene.AddScreenQuad();
        }
        scene.Flush();
        d->EndScene();
    }
    state.counters["pixels"] = benchmark::Counter(pixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void QuadArgs(benchmark::internal::Benchmark* b) {
    for (int kind : {Opaque, Blended, Additive, Scaled, Rotated}) {
        b->Args({800, 600, kind});
        b->Args({1920, 1080, kind});
    }
    b->ArgNames({"w", "h", "kind(opaque,blended,additive,scaled,rotated)"});
}
BENCHMARK(BM_Quad)->Apply(QuadArgs)->Unit(benchmark::kMillisecond);

// The screen saver's kind of frame: a background, two full-screen blended
// layers, and a few hundred small blended particles.
void BM_ScreenSaverFrame(benchmark::State& state) {
    const UINT w = UINT(state.range(0)), h = UINT(state.range(1));
    Scene scene(w, h);
    IDirect3DDevice9* d = scene.Device();
    IDirect3DTexture9* background = scene.Texture(w, h, 255);
    IDirect3DTexture9* layer1 = scene.Texture(w, h, -1);
    IDirect3DTexture9* layer2 = scene.Texture(w, h, 96);
    IDirect3DTexture9* particle = scene.Texture(32, 32, -1);
    double pixels = 3.0 * w * h + 300 * 24 * 24;
    for (auto _ : state) {
        d->BeginScene();
        scene.Blend(false);
        d->SetTexture(0, background);
        scene.AddScreenQuad();
        scene.Flush();
        scene.Blend(true);
        for (IDirect3DTexture9* layer : {layer1, layer2}) {
            d->SetTexture(0, layer);
            scene.AddScreenQuad();
            scene.Flush();
        }
        scene.Blend(true, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        d->SetTexture(0, particle);
        for (int i = 0; i < 300; ++i)
            scene.AddQuad(float((i * 97) % w), float((i * 61) % h), 24, 24, float(i) * 0.1f, 0xC0FFE0A0);
        scene.Flush();
        d->EndScene();
    }
    state.counters["pixels"] = benchmark::Counter(pixels * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenSaverFrame)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Present of an 800 x 600 back buffer scaled to a 1920 x 1080 window (SDL's
// dummy video driver keeps the window surface in memory).
void BM_PresentScaled(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1920, 1080, SDL_WINDOW_HIDDEN);
    D3D9Layer::SetWindowResolver([window](HWND) { return window; });
    {
        Scene scene(800, 600);
        IDirect3DDevice9* d = scene.Device();
        for (auto _ : state) d->Present(nullptr, nullptr, nullptr, nullptr);
        state.counters["pixels"] =
            benchmark::Counter(1920.0 * 1080 * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    D3D9Layer::SetWindowResolver(nullptr);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_PresentScaled)->Unit(benchmark::kMillisecond);

}  // namespace
