#pragma once
// The CPU rasterizer behind the device: triangles and lines in screen space,
// Direct3D 9 rules. Pixel centres lie on integer coordinates; positions snap to
// 1/256 pixel; an edge through a pixel centre owns it only when it is a top or
// a left edge. Colours are Gouraud-interpolated and rounded per pixel; texture
// coordinates are affine. 8-bit products round to nearest (a x 255 / 255 == a),
// bilinear weights are 1/256 steps, rounded along u, then along v.
//
// Lines: along the major axis the pixel centres c with start <= c < end (in the
// direction of drawing) are lit, each at the minor coordinate rounded half up;
// so strips draw shared vertices once and the last vertex not at all.

#include <cstdint>
#include <memory>
#include <vector>

namespace D3D9Layer {

struct PixelBuffer {
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in pixels
    bool hasAlpha = true;
};

enum class Source : uint8_t { Diffuse, Texture, Modulate };

struct RasterState {
    PixelBuffer target;
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // half-open
    int cullMode = 3;                                    // D3DCULL values
    Source colorSource = Source::Diffuse;
    Source alphaSource = Source::Diffuse;
    PixelBuffer texture;  // bits null: samples read opaque black
    bool magLinear = false;
    bool minLinear = false;
    bool wrapU = true;
    bool wrapV = true;
    bool blend = false;
    int srcBlend = 2, destBlend = 1, blendOp = 1;  // D3DBLEND/D3DBLENDOP values
    int srcBlendAlpha = 2, destBlendAlpha = 1, blendOpAlpha = 1;
};

struct RasterVertex {
    float x, y;
    uint32_t color;  // A8R8G8B8
    float u, v;
};

// How the rasterizer may work; every choice gives the same pixels.
struct RasterPaths {
    bool mergeQuads = true;  // two triangles that make an axis-aligned rectangle fill it as one
    bool vector = true;      // vector kernels where the CPU has them
    int threads = 0;         // row bands of a batch drawn by this many threads; 0: DefaultRasterThreads(target)
    bool filterAndBlend = true;  // bilinear rows filtered and blended in one pass
    bool wideVector = true;      // with `vector`: 512-bit kernels where the CPU has them
};

// Threads a rasterizer uses by default: the machine's cores, up to four.
int DefaultRasterThreads();
// Threads a rasterizer uses by default on a target of that many pixels: one
// below a megapixel, where a frame takes one thread a few milliseconds and
// waking others costs more CPU than their share saves; DefaultRasterThreads()
// from there on.
int DefaultRasterThreads(int64_t targetPixels);

struct Kernels;

// Triangles are queued and drawn by Flush, each in turn, so every pixel sees
// them in the order they came; the pool draws bands of rows, within a band
// each triangle in turn.
class Rasterizer {
public:
    Rasterizer();
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    void SetPaths(const RasterPaths& paths);
    // Draws what is queued first.
    void SetState(const RasterState& state);
    void Triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
    // Triangles a list gives, three vertices each, by index where `indices`
    // is not null: as many calls of Triangle, quads of sprites set up faster.
    void TriangleList(const RasterVertex* vertices, const uint32_t* indices, uint32_t count);
    void Flush();
    // Draws what is queued first.
    void Line(const RasterVertex& a, const RasterVertex& b);

    // Which paths Flush has taken, so that tests can tell they ran.
    struct Counts {
        uint64_t rectangles = 0;
        uint64_t pooledBatches = 0;
        uint64_t filteredTriangles = 0;  // drawn with rows filtered and blended in one pass
        uint64_t filteredPairs = 0;      // of those, two whose rows went out together
    };
    const Counts& GetCounts() const { return m_Counts; }

    struct Setup;
    struct Gouraud;
    struct Item;
    struct Placed;
    struct Planes;
    class Pool;
    enum class Kernel : uint8_t { Copy, AlphaBlend, Additive, Generic };

private:
    void ClipAndQueue(const RasterVertex* v);
    void Queue(const RasterVertex* v);
    bool Place(const RasterVertex* v, Placed& out) const;
    Item& AddItem(const Placed& p);
    void MapTexture(const Placed& p, const Planes& planes, Setup& s) const;
    bool QueueRectangle(const RasterVertex* a, const RasterVertex* b);
    void MergeWithPrevious();
    void EndBatch();
    struct SpanStart;
    int Threads() const;
    void DrawBand(int band) const;
    void DrawRows(const Item& item, int first, int last) const;
    void Span(const Setup& s, int y, int x0, int x1) const;
    bool FilteredBlend(const Setup& s) const;
    bool SameFilteredRun(const Item& a, const Item& b) const;
    void FilteredRows(const Item& item, const Item* second, int first, int last) const;
    void StartSpan(const Setup& s, const Gouraud* g, int x, int y, SpanStart& out) const;
    void ShadeSpan(const Setup& s, const SpanStart& start, int y, int x0, int x1) const;
    void ShadeRun(const Setup& s, const SpanStart& start, int y, int x, int i, int n, uint32_t* out) const;
    void ShadeFlatRun(const Setup& s, const SpanStart& start, int y, int x, int i, int n, uint32_t* out) const;
    bool DirectTexels(const Setup& s) const;
    void ChooseBlendKernel();
    void Blend(uint32_t* dst, const uint32_t* src, int n) const;

    RasterState m_State;
    RasterPaths m_Paths;
    const Kernels* m_Kernels;
    Kernel m_Kernel = Kernel::Copy;
    void (*m_BlendKernel)(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) = nullptr;  // null: generic
    bool m_NeedsTexture = false;
    std::vector<Item> m_Items;
    bool m_PreviousOpen = false;  // the last item may still pair with the next
    std::vector<Gouraud> m_Gouraud;
    int m_BandFirstRow = 0;
    std::vector<uint32_t> m_BandStart;  // per band, its first entry in m_BandItems
    std::vector<uint32_t> m_BandItems;
    std::vector<uint32_t> m_BandFill;
    std::vector<uint32_t> m_Bordered;  // a small texture with a border, for the batch being drawn
    const uint32_t* m_BorderedTexels = nullptr;
    std::unique_ptr<Pool> m_Pool;
    Counts m_Counts;
};

// Fills a rectangle of a buffer with one colour (alpha forced for X8 buffers).
void FillRect(const PixelBuffer& buffer, int x0, int y0, int x1, int y1, uint32_t color);

}  // namespace D3D9Layer
