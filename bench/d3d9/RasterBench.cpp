// Fill rates of the Direct3D 9 stand-in's rasterizer, headless, on one core
// unless a case's "threads" says otherwise. "pixels" is the rate of pixels we
// write; "vs_pixman" is our rate over pixman's for the same operation on the
// same sizes, timed in the same
// iterations (above 1: we are faster). How far a case is from what the memory
// allows: "x_memcpy", our time over a memcpy of the frame's bytes (opaque),
// and "x_blend_loop", our time over a plain AVX2 loop that blends a frame of
// texels onto the frame as the case does (blends); 1 is the limit. Additive
// also gives "x_saturating_add", our time over a loop that only adds bytes
// (pixman's ADD has no alpha product): no additive pass can go below 1.
// KX2_BENCH_KERNELS=avx2 (or plain) times a lower instruction-set level than
// the CPU's best, as machines without AVX-512 (or AVX2) run; each case's label
// names the level it ran.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Layer.h"

#ifdef KX2_BENCH_PIXMAN
#include <pixman.h>
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

uint32_t Texel(uint32_t x, uint32_t y, int alpha) {
    uint32_t a = alpha >= 0 ? uint32_t(alpha) : (x * 7 + y * 3) & 255;
    return (a << 24) | ((x * 5) & 255) << 16 | ((y * 3) & 255) << 8 | ((x + y) & 255);
}

struct Vertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};

constexpr UINT kMaxVertices = 1 << 16;

// The kernels' level: the CPU's best unless KX2_BENCH_KERNELS names a lower one.
struct KernelLevel {
    bool vector = true, wide = true;
    std::string name;
};

const KernelLevel& Level() {
    static const KernelLevel level = [] {
        const char* asked = std::getenv("KX2_BENCH_KERNELS");
        const std::string want = asked ? asked : "";
        KernelLevel l;
        l.vector = want != "plain";
        l.wide = l.vector && want != "avx2";
#if defined(__x86_64__)
        const bool avx2 = __builtin_cpu_supports("avx2");
        const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
        l.name = !l.vector || !avx2 ? "plain" : l.wide && avx512 ? "avx512" : "avx2";
#else
        l.name = "plain";
#endif
        return l;
    }();
    return level;
}

class Scene {
public:
    // One thread unless asked: the figures are those of one core.
    Scene(UINT width, UINT height, int threads = 1) : m_Width(width), m_Height(height) {
        D3D9Layer::Options options;
        options.headless = true;
        options.videoMemoryBytes = 1ull << 30;
        options.raster.threads = threads;
        options.raster.vector = Level().vector;
        options.raster.wideVector = Level().wide;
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
        m_Device->CreateVertexBuffer(kMaxVertices * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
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
            for (UINT x = 0; x < w; ++x) row[x] = Texel(x, y, alpha);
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

    // Quads centred at (cx, cy), w x h, rotated by `angle`, added to the batch;
    // the texture `repeat` times across.
    void AddQuad(float cx, float cy, float w, float h, float angle, D3DCOLOR color, float repeat = 1) {
        const float c = std::cos(angle), s = std::sin(angle);
        const float corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
        const float r = repeat;
        const float uv[4][2] = {{0, 0}, {r, 0}, {0, r}, {r, r}};
        Vertex q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = {cx + corners[i][0] * c - corners[i][1] * s, cy + corners[i][0] * s + corners[i][1] * c, 0, color,
                    uv[i][0], uv[i][1]};
        for (int i : {0, 1, 2, 2, 1, 3}) m_Batch.push_back(q[i]);
    }

    // A 1:1 full-screen quad with the graphics context's half-pixel shift.
    void AddScreenQuad() { AddQuad(m_Width / 2.0f - 0.5f, m_Height / 2.0f - 0.5f, float(m_Width), float(m_Height), 0, 0xFFFFFFFF); }

    // Draws the batch as a triangle list and starts a new one.
    void Flush() {
        Flush(m_Batch);
        m_Batch.clear();
    }

    void Flush(const std::vector<Vertex>& batch) {
        void* data;
        m_Buffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
        std::memcpy(data, batch.data(), batch.size() * sizeof(Vertex));
        m_Buffer->Unlock();
        m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(batch.size() / 3));
    }

    // The batch so far, taken out.
    std::vector<Vertex> Batch() { return std::move(m_Batch); }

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

constexpr float kRotation = 0.5236f;  // 30 degrees
constexpr int kRotatedTexture = 256;

#ifdef KX2_BENCH_PIXMAN
// The same operation through pixman, each on its fastest path: SRC for the
// opaque copy, OVER for blending, ADD for additive, bilinear OVER for the
// scaled and rotated cases. Destinations are a8r8g8b8 (pixman's fast paths
// for ADD need it).
class Pixman {
public:
    static constexpr bool kAvailable = true;

    Pixman(int w, int h, Kind kind) : m_Width(w), m_Height(h), m_Dest(size_t(w) * h, 0xFF203040) {
        m_DestImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, m_Dest.data(), w * 4);
        int sw = w, sh = h, alpha = kind == Opaque ? 255 : -1;
        if (kind == Scaled) {
            sw = w * 2 / 3;
            sh = h * 2 / 3;
            alpha = 160;
        } else if (kind == Rotated) {
            sw = sh = kRotatedTexture;
            alpha = 160;
        }
        m_Source.resize(size_t(sw) * sh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) m_Source[size_t(y) * sw + x] = Texel(uint32_t(x), uint32_t(y), alpha);
        m_SourceImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, sh, m_Source.data(), sw * 4);
        m_Op = kind == Opaque ? PIXMAN_OP_SRC : kind == Additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
        if (kind == Scaled || kind == Rotated) {
            pixman_f_transform f;
            pixman_f_transform_init_identity(&f);
            if (kind == Scaled) {
                pixman_f_transform_init_scale(&f, double(sw) / w, double(sh) / h);
            } else {
                // Screen to texture: about the screen's centre, turned back, scaled down.
                const double k = double(kRotatedTexture) / (w + h), c = std::cos(kRotation), s = std::sin(kRotation);
                const double cx = w / 2.0, cy = h / 2.0;
                f.m[0][0] = k * c;
                f.m[0][1] = k * s;
                f.m[0][2] = kRotatedTexture / 2.0 - k * (c * cx + s * cy);
                f.m[1][0] = -k * s;
                f.m[1][1] = k * c;
                f.m[1][2] = kRotatedTexture / 2.0 - k * (-s * cx + c * cy);
            }
            pixman_transform t;
            pixman_transform_from_pixman_f_transform(&t, &f);
            pixman_image_set_transform(m_SourceImage, &t);
            pixman_image_set_filter(m_SourceImage, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            pixman_image_set_repeat(m_SourceImage, PIXMAN_REPEAT_NORMAL);
        }
    }
    ~Pixman() {
        pixman_image_unref(m_SourceImage);
        pixman_image_unref(m_DestImage);
    }
    Pixman(const Pixman&) = delete;
    Pixman& operator=(const Pixman&) = delete;

    void Composite(int x, int y, int w, int h) {
        pixman_image_composite32(m_Op, m_SourceImage, nullptr, m_DestImage, x, y, 0, 0, x, y, w, h);
    }
    void Run() { Composite(0, 0, m_Width, m_Height); }

private:
    int m_Width, m_Height;
    std::vector<uint32_t> m_Dest, m_Source;
    pixman_image_t* m_DestImage = nullptr;
    pixman_image_t* m_SourceImage = nullptr;
    pixman_op_t m_Op = PIXMAN_OP_SRC;
};
#else
class Pixman {
public:
    static constexpr bool kAvailable = false;

    Pixman(int, int, Kind) {}
    void Composite(int, int, int, int) {}
    void Run() {}
};
#endif

// What the memory allows: one pass over a frame's bytes, on buffers of its own.
class Limit {
public:
    Limit(int w, int h, Kind kind)
        : m_Kind(kind), m_Source(size_t(w) * h), m_Dest(size_t(w) * h, 0xFF203040) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) m_Source[size_t(y) * w + x] = Texel(uint32_t(x), uint32_t(y), -1);
    }

    static bool Available() {
#if defined(__x86_64__)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }

    void Run() {
        if (m_Kind == Opaque)
            std::memcpy(m_Dest.data(), m_Source.data(), m_Dest.size() * 4);
        else
            BlendLoop(m_Dest.data(), m_Source.data(), m_Dest.size(), m_Kind == Additive);
    }

    // Bytes added as they are, saturated, without the alpha product: what
    // pixman's ADD does, and as fast as any additive pass over a frame goes.
    void RunSaturatingAdd() { SaturatingAdd(m_Dest.data(), m_Source.data(), m_Dest.size()); }

private:
#if defined(__x86_64__)
    // x * w / 255 in 16-bit lanes, rounded.
    __attribute__((target("avx2"))) static __m256i Mul(__m256i x, __m256i w) {
        return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(x, w), _mm256_set1_epi16(128)),
                                  _mm256_set1_epi16(257));
    }

    // Per channel, rounded as the rasterizer does: s * a + d * (1 - a), or
    // s * a + d saturated; no special cases, eight pixels a step.
    __attribute__((target("avx2"))) static void BlendLoop(uint32_t* dst, const uint32_t* src, size_t n, bool add) {
        const __m256i low = _mm256_set1_epi32(0x00FF00FF), c255 = _mm256_set1_epi16(255);
        const __m256i pick = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                              3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
        for (size_t i = 0; i + 8 <= n; i += 8) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
            const __m256i a = _mm256_shuffle_epi8(s, pick);
            __m256i lo = Mul(_mm256_and_si256(s, low), a), hi = Mul(_mm256_srli_epi16(s, 8), a);
            if (add) {
                lo = _mm256_or_si256(lo, _mm256_slli_epi16(hi, 8));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_adds_epu8(lo, d));
                continue;
            }
            const __m256i ia = _mm256_sub_epi16(c255, a);
            lo = _mm256_add_epi16(lo, Mul(_mm256_and_si256(d, low), ia));
            hi = _mm256_add_epi16(hi, Mul(_mm256_srli_epi16(d, 8), ia));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(lo, _mm256_slli_epi16(hi, 8)));
        }
    }

    __attribute__((target("avx2"))) static void SaturatingAdd(uint32_t* dst, const uint32_t* src, size_t n) {
        for (size_t i = 0; i + 8 <= n; i += 8) {
            auto* to = reinterpret_cast<__m256i*>(dst + i);
            _mm256_storeu_si256(to, _mm256_adds_epu8(_mm256_loadu_si256(to),
                                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i))));
        }
    }
#else
    static void BlendLoop(uint32_t*, const uint32_t*, size_t, bool) {}
    static void SaturatingAdd(uint32_t*, const uint32_t*, size_t) {}
#endif

    Kind m_Kind;
    std::vector<uint32_t> m_Source, m_Dest;
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct Beside {
    const char* name;
    std::function<void()> run;
    bool multiple = false;  // reported as our time over its time, not our rate over its
};

// Times `ours` as the benchmark's figure and each of `others` in the same
// iterations; reports each one's ratio to ours by its name.
void TimeBeside(benchmark::State& state, const std::function<void()>& ours, const std::vector<Beside>& others) {
    double oursTotal = 0;
    std::vector<double> totals(others.size(), 0.0);
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        ours();
        const double seconds = Seconds(t0, Clock::now());
        oursTotal += seconds;
        for (size_t i = 0; i < others.size(); ++i) {
            t0 = Clock::now();
            others[i].run();
            totals[i] += Seconds(t0, Clock::now());
        }
        state.SetIterationTime(seconds);
    }
    for (size_t i = 0; i < others.size(); ++i)
        if (oursTotal > 0 && totals[i] > 0)
            state.counters[others[i].name] = others[i].multiple ? oursTotal / totals[i] : totals[i] / oursTotal;
}

void BM_Quad(benchmark::State& state, Kind kind) {
    const UINT w = UINT(state.range(0)), h = UINT(state.range(1));
    Scene scene(w, h, int(state.range(2)));
    Pixman pixman(int(w), int(h), kind);
    Limit limit(int(w), int(h), kind);
    // Its own bytes: run over the blend loop's, just touched, it would start
    // warm where the others start cold, and look nearer than it is.
    std::unique_ptr<Limit> addLimit;
    if (kind == Additive) addLimit = std::make_unique<Limit>(int(w), int(h), kind);
    IDirect3DDevice9* d = scene.Device();
    if (kind == Scaled)
        d->SetTexture(0, scene.Texture(w * 2 / 3, h * 2 / 3, 160));
    else if (kind == Rotated)
        d->SetTexture(0, scene.Texture(kRotatedTexture, kRotatedTexture, 160));
    else
        d->SetTexture(0, scene.Texture(w, h, kind == Opaque ? 255 : -1));
    scene.Blend(kind != Opaque, D3DBLEND_SRCALPHA, kind == Additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    auto draw = [&] {
        d->BeginScene();
        if (kind == Rotated) {
            float side = float(w + h);
            scene.AddQuad(w / 2.0f, h / 2.0f, side, side, kRotation, 0xFFFFFFFF);
        } else {
            scene.AddScreenQuad();
        }
        scene.Flush();
        d->EndScene();
    };
    std::vector<Beside> others;
    if (Pixman::kAvailable) others.push_back({"vs_pixman", [&] { pixman.Run(); }});
    if (kind == Opaque)
        others.push_back({"x_memcpy", [&] { limit.Run(); }, true});
    else if (Limit::Available())
        others.push_back({"x_blend_loop", [&] { limit.Run(); }, true});
    if (kind == Additive && Limit::Available())
        others.push_back({"x_saturating_add", [&] { addLimit->RunSaturatingAdd(); }, true});
    TimeBeside(state, draw, others);
    state.SetLabel(Level().name);
    state.counters["pixels"] = benchmark::Counter(double(w) * h * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Scaled: a texture 2/3 of the screen drawn over it; rotated: by 30 degrees,
// large enough to cover the screen. One core at both sizes; at 1920 x 1080
// also with the threads the layer draws such a target with by default (its
// pool, from a megapixel on), as the program draws it. pixman, the memcpy and
// the blend loop beside it run on one core, as they are normally called.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({800, 600, 1})->Args({1920, 1080, 1});
    const int pool = D3D9Layer::DefaultRasterThreads(int64_t(1920) * 1080);
    if (pool > 1) b->Args({1920, 1080, pool});
    b->ArgNames({"w", "h", "threads"})->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_Quad, opaque, Opaque)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Quad, blended, Blended)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Quad, additive, Additive)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Quad, scaled, Scaled)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Quad, rotated, Rotated)->Apply(Sizes);

// A screen's worth of 16 x 16 quads against one screen-sized quad doing the
// same: "vs_large" is the per-pixel rate of the small quads over the large
// one's. Blended: 1:1 sprites (and pixman's OVER of the same rectangles);
// rotated: particles as the screen saver draws them, bilinear, modulated by
// a colour, added; the large quad repeats the texture at the same scale.
void BM_SmallQuads(benchmark::State& state, Kind kind) {
    const UINT w = 800, h = 600, side = 16;
    const int count = int(w * h / (side * side));
    const bool rotated = kind == Rotated;
    const D3DCOLOR color = rotated ? 0xC0FFE0A0 : 0xFFFFFFFF;
    Scene scene(w, h);
    Pixman pixman(int(w), int(h), Blended);
    IDirect3DDevice9* d = scene.Device();
    IDirect3DTexture9* small = scene.Texture(side, side, -1);
    IDirect3DTexture9* large = rotated ? small : scene.Texture(w, h, -1);
    scene.Blend(true, D3DBLEND_SRCALPHA, rotated ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    std::vector<std::pair<int, int>> at;
    for (int i = 0; i < count; ++i) {
        at.emplace_back((i * 97) % int(w - side), (i * 61) % int(h - side));
        scene.AddQuad(float(at.back().first) + side / 2.0f - 0.5f, float(at.back().second) + side / 2.0f - 0.5f,
                      float(side), float(side), rotated ? float(i) * 0.1f : 0, color);
    }
    const std::vector<Vertex> quads = scene.Batch();
    if (rotated) {
        const float cover = float(w + h);
        scene.AddQuad(w / 2.0f, h / 2.0f, cover, cover, kRotation, color, cover / side);
    } else {
        scene.AddScreenQuad();
    }
    const std::vector<Vertex> screen = scene.Batch();
    auto draw = [&](IDirect3DTexture9* texture, const std::vector<Vertex>& batch) {
        d->BeginScene();
        d->SetTexture(0, texture);
        scene.Flush(batch);
        d->EndScene();
    };
    std::vector<Beside> others = {{"vs_large", [&] { draw(large, screen); }}};
    if (!rotated && Pixman::kAvailable)
        others.push_back({"vs_pixman", [&] {
                              for (auto [x, y] : at) pixman.Composite(x, y, int(side), int(side));
                          }});
    TimeBeside(state, [&] { draw(small, quads); }, others);
    state.SetLabel(Level().name);
    state.counters["pixels"] =
        benchmark::Counter(double(count) * side * side * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_SmallQuads, blended, Blended)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SmallQuads, rotated, Rotated)->UseManualTime()->Unit(benchmark::kMillisecond);

// The screen saver's kind of frame: a background, two full-screen blended
// layers, and a few hundred small blended particles; on one core, and with
// rows split across the threads that the layer uses by default.
void BM_ScreenSaverFrame(benchmark::State& state) {
    const UINT w = UINT(state.range(0)), h = UINT(state.range(1));
    Scene scene(w, h, int(state.range(2)));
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
void FrameArgs(benchmark::internal::Benchmark* b) {
    const int pool = D3D9Layer::DefaultRasterThreads();
    for (auto [w, h] : {std::pair{800, 600}, {1920, 1080}}) {
        b->Args({w, h, 1});
        if (pool > 1) b->Args({w, h, pool});
    }
    b->ArgNames({"w", "h", "threads"});
}
BENCHMARK(BM_ScreenSaverFrame)->Apply(FrameArgs)->UseRealTime()->Unit(benchmark::kMillisecond);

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
