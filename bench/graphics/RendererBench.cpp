// A full 800 x 600 frame, a background and a few hundred blended sprites,
// through the whole Direct3D renderer (render task, graphics context,
// batching, render states, present) and, in the same iterations, the same
// quads handed straight to the Direct3D stand-in. "fps" is the renderer's
// frame rate, "raw_fps" the stand-in's; "engine_overhead_pct" what the
// engine adds on top of the rasterizer's time for the same quads;
// "triangles" what the renderer drew in a frame. One rasterizer thread.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/SmartPtr.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/TaskRender.h"
#include "engine/graphics/D3DHelpers.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/RendererD3D.h"
#include "engine/sprite/Sprite.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/win32/Win32Layer.h"

namespace {

// The frame size is shared by the engine window, the raw back buffer, the projection and the
// background texture, so both paths cover the same pixels.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSpriteSide = 64;

// The top-left corner of one sprite, in pixels.
struct Placement {
    float x, y;
};

// The same spread every run.
std::vector<Placement> Spread(int count) {
    std::vector<Placement> places;
    uint32_t seed = 12345;
    // Each call takes one step of a linear congruential generator, whose multiply and add wrap
    // modulo 2^32 through unsigned arithmetic. The low eight bits, which cycle fastest, are
    // dropped before the modulo.
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return float((seed >> 8) % uint32_t(range));
    };
    // Ranges of kWidth - kSpriteSide and kHeight - kSpriteSide keep every sprite inside the frame.
    // x falls in 0..735 and y in 0..535, so a sprite's right edge reaches at most 799.
    for (int i = 0; i < count; ++i) places.push_back({next(kWidth - kSpriteSide), next(kHeight - kSpriteSide)});
    return places;
}

// Texels are packed as A8R8G8B8. The background is fully opaque, with red following x, green
// following y and a fixed blue, so the pattern repeats every 256 pixels.
uint32_t BackgroundTexel(int x, int y) { return 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | 0x40; }
// Alpha varies with position, so sprite texels blend. At x = 1, y = 1 alpha is (4 + 2) & 255 = 6,
// and at x = 63, y = 63 it is 378 & 255 = 122.
uint32_t SpriteTexel(int x, int y) {
    const uint32_t alpha = uint32_t((x * 4 + y * 2) & 255);
    return alpha << 24 | 0xE0u << 16 | uint32_t(y * 4 & 255) << 8 | 0x30;
}

// Writes texel(x, y) into each pixel between Lock and Unlock. Width and height must not exceed the
// image data's own size, since each address comes straight from GetPixelAddress.
template <class Texel>
void Fill(KX2::ImageData& data, int width, int height, Texel texel) {
    data.Lock(false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *data.GetPixelAddress(x, y) = texel(x, y);
    data.Unlock();
}

// Both scenes call this before creating any Direct3D object. It sets up a headless layer with one
// rasterizer thread and a single virtual adapter, so the engine and the raw device run on the same
// configuration.
void Options() {
    D3D9Layer::Options options;
    options.headless = true;
    options.raster.threads = 1;
    D3D9Layer::Adapter adapter = D3D9Layer::VirtualAdapter();
    options.adapters = {adapter};
    D3D9Layer::SetOptions(options);
}

// The scene as game nodes, drawn by the render task.
class EngineScene {
public:
    // The Win32 layer and the Direct3D options are set before the window and renderer exist. The
    // renderer is initialized before image data is made from it, and the render task is built
    // last, over the finished tree.
    explicit EngineScene(int sprites) {
        // The layer's notes on what it does not have are not figures.
        Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
        Win32Layer::Options windows;
        windows.headless = true;
        Win32Layer::Initialize(windows);
        Options();
        // m_Sender has a default member initializer, so it already exists when this body runs and
        // the window and renderer receive a live sender.
        m_Window = KX2::GameWindow::Create("Bench", kWidth, kHeight, nullptr, m_Sender);
        // The image manager gets an empty task manager pointer; no task manager is run in this
        // file.
        m_ImageManager = boost::make_shared<KX2::ImageManager>(boost::weak_ptr<KX2::TaskManager>());
        m_Renderer = boost::make_shared<KX2::RendererD3D>(m_ImageManager, m_Window, m_Sender);
        m_Renderer->Initialize();
        m_Tree = KX2::SmartPtr<KX2::GameTree>(new KX2::GameTree());
        // The background is linked first, then the sprites, all under the tree root and all
        // sharing one 64 x 64 image.
        Add(0, 0, Picture("background", kWidth, kHeight, &BackgroundTexel));
        const boost::shared_ptr<KX2::Image> sprite = Picture("sprite", kSpriteSide, kSpriteSide, &SpriteTexel);
        for (const Placement& p : Spread(sprites)) Add(p.x, p.y, sprite);
        // TaskRender receives the raw tree pointer, so m_Tree must outlive m_Task.
        m_Task = boost::make_shared<KX2::TaskRender>(m_Renderer, m_Tree.get());
    }
    // Teardown runs in reverse dependency order. The task goes before the tree whose raw pointer
    // it holds, and the renderer releases its resources before its last reference is dropped. The
    // Win32 layer shuts down only after the window is gone.
    ~EngineScene() {
        m_Task.reset();
        m_Tree = KX2::SmartPtr<KX2::GameTree>();
        m_Renderer->ReleaseResources();
        m_Renderer.reset();
        m_Window.reset();
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
    }
    // Each call renders one frame through the task with a fixed step of 16.
    void Frame() { m_Task->OnUpdate(16); }
    // Of the last frame: every sprite drawn is two.
    int Triangles() const { return m_Renderer->m_StatPolygons; }

private:
    // Makes managed image data through the renderer, fills it and wraps it in an Image. The Image
    // is held by a shared pointer, so one Image can back many sprites.
    boost::shared_ptr<KX2::Image> Picture(const char* name, int width, int height, uint32_t (*texel)(int, int)) {
        const boost::shared_ptr<KX2::ImageData> data = m_Renderer->CreateImageDataManaged(name, width, height, false);
        Fill(*data, width, height, texel);
        return boost::shared_ptr<KX2::Image>(new KX2::Image(1, 1, data));
    }
    void Add(float x, float y, const boost::shared_ptr<KX2::Image>& image) {
        const KX2::SmartPtr<KX2::Sprite> sprite(new KX2::Sprite(x, y, image));
        KX2::GameTree::LinkNodeUnder(m_Tree.get(), sprite.get());
    }

    boost::shared_ptr<KX2::MessageSender> m_Sender = boost::make_shared<KX2::MessageSender>();
    boost::shared_ptr<KX2::GameWindow> m_Window;
    boost::shared_ptr<KX2::ImageManager> m_ImageManager;
    boost::shared_ptr<KX2::RendererD3D> m_Renderer;
    KX2::SmartPtr<KX2::GameTree> m_Tree;
    boost::shared_ptr<KX2::TaskRender> m_Task;
};

// The same quads straight to the device: two draw calls, one per texture.
class RawScene {
public:
    // This layout matches the declaration in the constructor: 12 bytes of position, a 4-byte
    // colour at offset 12 and two texture coordinates at offset 16.
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };

    explicit RawScene(int sprites) {
        Options();
        m_D3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = kWidth;
        p.BackBufferHeight = kHeight;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.Windowed = TRUE;
        // Creates a windowed device with one back buffer of the frame's size. Every texture and
        // buffer below is made from this device.
        m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING,
                            &p, &m_Device);
        m_Background = Texture(kWidth, kHeight, &BackgroundTexel, kWidth, kHeight);
        m_Sprite = Texture(kSpriteSide, kSpriteSide, &SpriteTexel, kSpriteSide, kSpriteSide);
        // The background quad comes first, so vertices 0..3 and indices 0..5 belong to it, and the
        // sprite quads follow in Spread order. Frame relies on this order when it splits the draw.
        Quad(0, 0, kWidth, kHeight, 1, 1);
        for (const Placement& place : Spread(sprites)) Quad(place.x, place.y, kSpriteSide, kSpriteSide, 1, 1);
        const UINT quads = UINT(m_Vertices.size() / 4);
        // Each quad q yields the triangles (4q, 4q+1, 4q+2) and (4q, 4q+2, 4q+3); for q = 1 that
        // is 4, 5, 6 and 4, 6, 7. Indices are 16-bit, so the scene must stay within 65536
        // vertices, or 16384 quads.
        for (UINT q = 0; q < quads; ++q)
            for (UINT corner : {0u, 1u, 2u, 0u, 2u, 3u}) m_Indices.push_back(uint16_t(q * 4 + corner));
        // Both buffers are dynamic and write-only in the default pool, which lets Frame lock them
        // with D3DLOCK_DISCARD every frame.
        m_Device->CreateVertexBuffer(UINT(m_Vertices.size() * sizeof(Vertex)), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                     D3DPOOL_DEFAULT, &m_VertexBuffer, nullptr);
        // The size is in bytes, two per 16-bit index.
        m_Device->CreateIndexBuffer(UINT(m_Indices.size() * 2), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                    D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_IndexBuffer, nullptr);
        static const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END(),
        };
        m_Device->CreateVertexDeclaration(elements, &m_Declaration);
        // The declaration, stream, indices and projection are bound once here and stay bound, so
        // Frame only switches textures.
        m_Device->SetVertexDeclaration(m_Declaration);
        m_Device->SetStreamSource(0, m_VertexBuffer, 0, sizeof(Vertex));
        m_Device->SetIndices(m_IndexBuffer);
        KX2::SetBaseRenderStates(m_Device);
        // This is an orthographic pixel-to-clip mapping in Direct3D's row-vector form: x' = 2x/800
        // - 1 and y' = 1 - 2y/600. So (0, 0) lands at (-1, 1) and (800, 600) at (1, -1).
        D3DMATRIX projection{};
        projection._11 = 2.0f / kWidth;
        projection._22 = -2.0f / kHeight;
        projection._33 = 1.0f;
        projection._41 = -1.0f;
        projection._42 = 1.0f;
        projection._44 = 1.0f;
        m_Device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    // Everything is first unbound from the device. Then the declaration, buffers and textures are
    // released before the device, and the device before the Direct3D object that created it.
    ~RawScene() {
        m_Device->SetTexture(0, nullptr);
        m_Device->SetStreamSource(0, nullptr, 0, 0);
        m_Device->SetIndices(nullptr);
        m_Device->SetVertexDeclaration(nullptr);
        for (IUnknown* object : std::initializer_list<IUnknown*>{m_Declaration, m_IndexBuffer, m_VertexBuffer,
                                                                 m_Sprite, m_Background, m_Device, m_D3D})
            object->Release();
    }
    // What the renderer does with its batch: write the buffers, draw, present.
    void Frame() {
        void* data = nullptr;
        // DISCARD hands back fresh memory, so the whole vertex array is copied every frame, as a
        // freshly built batch would be.
        m_VertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
        std::memcpy(data, m_Vertices.data(), m_Vertices.size() * sizeof(Vertex));
        m_VertexBuffer->Unlock();
        m_IndexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
        std::memcpy(data, m_Indices.data(), m_Indices.size() * 2);
        m_IndexBuffer->Unlock();
        m_Device->BeginScene();
        const UINT vertices = UINT(m_Vertices.size());
        m_Device->SetTexture(0, m_Background);
        // The background draw uses base vertex 0, vertices 0..3 and indices from 0, giving two
        // triangles.
        m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        m_Device->SetTexture(0, m_Sprite);
        // All sprites go in one call starting at index 6, past the background. With 300 sprites
        // there are 1204 vertices and 1806 indices, so NumVertices is 1200 and the count is 602 -
        // 2 = 600 triangles.
        m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, vertices - 4, 6, UINT(m_Indices.size() / 3) - 2);
        m_Device->EndScene();
        m_Device->Present(nullptr, nullptr, nullptr, nullptr);
    }

private:
    IDirect3DTexture9* Texture(int width, int height, uint32_t (*texel)(int, int), UINT textureWidth,
                               UINT textureHeight) {
        IDirect3DTexture9* texture = nullptr;
        // One mip level in the managed pool, so the texture can be locked and filled directly.
        m_Device->CreateTexture(textureWidth, textureHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        // Rows are addressed through locked.Pitch, since a locked row may be longer than width * 4
        // bytes.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch)[x] = texel(x, y);
        texture->UnlockRect(0);
        return texture;
    }
    // Positions on pixel centres, as the graphics context places them.
    void Quad(float x, float y, float w, float h, float u, float v) {
        // Corners are shifted half a pixel up and left, so with x = 0 and w = 64 the quad spans
        // -0.5 to 63.5. u and v are the far texture coordinates, 1 for the whole texture.
        const float left = x - 0.5f, top = y - 0.5f, right = x + w - 0.5f, bottom = y + h - 0.5f;
        m_Vertices.push_back({left, top, 0, 0xFFFFFFFF, 0, 0});
        m_Vertices.push_back({right, top, 0, 0xFFFFFFFF, u, 0});
        m_Vertices.push_back({right, bottom, 0, 0xFFFFFFFF, u, v});
        m_Vertices.push_back({left, bottom, 0, 0xFFFFFFFF, 0, v});
    }

    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
    IDirect3DTexture9* m_Background = nullptr;
    IDirect3DTexture9* m_Sprite = nullptr;
    IDirect3DVertexBuffer9* m_VertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_IndexBuffer = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    std::vector<Vertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_SceneThroughTheRenderer(benchmark::State& state) {
    const int sprites = int(state.range(0));
    // The engine scene is built first because it initializes the Win32 layer. It is also destroyed
    // last, so that layer shuts down after the raw device is released.
    EngineScene engine(sprites);
    RawScene raw(sprites);
    double engineSeconds = 0.0;
    double rawSeconds = 0.0;
    // Each iteration times the engine frame and then the raw frame, back to back.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine.Frame();
        const auto middle = std::chrono::steady_clock::now();
        raw.Frame();
        const auto end = std::chrono::steady_clock::now();
        engineSeconds += Seconds(start, middle);
        rawSeconds += Seconds(middle, end);
        // Manual time is the engine frame alone, so the reported time column is the renderer's;
        // the raw frame only feeds the counters.
        state.SetIterationTime(Seconds(start, middle));
    }
    const double frames = double(state.iterations());
    state.counters["fps"] = frames / engineSeconds;
    state.counters["raw_fps"] = frames / rawSeconds;
    // Compares the engine's total time with the raw total. For example, 12 ms against 8 ms per
    // frame gives (1.5 - 1) * 100 = 50.
    state.counters["engine_overhead_pct"] = (engineSeconds / rawSeconds - 1.0) * 100.0;
    // This is read after the loop, so it reports the last frame drawn.
    state.counters["triangles"] = engine.Triangles();
}
BENCHMARK(BM_SceneThroughTheRenderer)->Arg(300)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
