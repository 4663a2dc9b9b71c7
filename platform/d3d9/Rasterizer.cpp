#include "platform/d3d9/Rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#include "platform/d3d9/RasterKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace D3D9Layer {

namespace {

constexpr int kChunk = 256;
constexpr int kBandRows = 16;
constexpr float kGuard = 1 << 20;     // snapped coordinates stay well inside int64 products
constexpr float kClipBox = 1 << 16;   // what lies beyond the guard is cut to this box first
// Batches smaller than this many pixels are not worth waking the pool for.
constexpr int64_t kPoolMinPixels = 1 << 15;
// Targets from this size on are drawn by the pool by default.
constexpr int64_t kPoolMinTargetPixels = 1 << 20;

enum Blend { ZERO = 1, ONE, SRCCOLOR, INVSRCCOLOR, SRCALPHA, INVSRCALPHA, DESTALPHA, INVDESTALPHA,
             DESTCOLOR, INVDESTCOLOR, SRCALPHASAT, BOTHSRCALPHA, BOTHINVSRCALPHA };
enum BlendOp { OP_ADD = 1, OP_SUBTRACT, OP_REVSUBTRACT, OP_MIN, OP_MAX };

int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

// llrint without the library call; the same rounding (to nearest even).
// Values beyond int64 give INT64_MIN on x86, never undefined behaviour.
inline int64_t RoundToInt(double v) {
#if defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(v));
#else
    return v > -9.2e18 && v < 9.2e18 ? std::llrint(v) : INT64_MIN;
#endif
}

// A texture coordinate or step in 1/65536 texel. Coordinates are clamped
// first: far-off texture coordinates only need to stay far off.
inline int64_t TexelStep(double texels) {
    constexpr double limit = 1e12;
    return RoundToInt(std::clamp(texels * 65536.0, -limit, limit));
}

// A position in 1/256 pixel, halves away from zero as llround; |p| < kGuard.
inline int64_t Snap(float p) {
    const double v = double(p) * 256.0;
    return v >= 0 ? int64_t(v + 0.5) : -int64_t(-v + 0.5);
}

inline uint32_t Factor(int f, uint32_t sc, uint32_t sa, uint32_t dc, uint32_t da, bool alpha) {
    switch (f) {
    case ZERO: return 0;
    case ONE: return 255;
    case SRCCOLOR: return sc;
    case INVSRCCOLOR: return 255 - sc;
    case SRCALPHA: return sa;
    case INVSRCALPHA: return 255 - sa;
    case DESTALPHA: return da;
    case INVDESTALPHA: return 255 - da;
    case DESTCOLOR: return dc;
    case INVDESTCOLOR: return 255 - dc;
    case SRCALPHASAT: return alpha ? 255 : std::min(sa, 255 - da);
    default: return 0;
    }
}

inline uint32_t Combine(int op, uint32_t s, uint32_t d, uint32_t fs, uint32_t fd) {
    switch (op) {
    case OP_SUBTRACT: return uint32_t(std::max(0, int(Mul255(s, fs)) - int(Mul255(d, fd))));
    case OP_REVSUBTRACT: return uint32_t(std::max(0, int(Mul255(d, fd)) - int(Mul255(s, fs))));
    case OP_MIN: return std::min(s, d);
    case OP_MAX: return std::max(s, d);
    default: return std::min(255u, Mul255(s, fs) + Mul255(d, fd));
    }
}

uint32_t BlendGeneric(uint32_t s, uint32_t d, const RasterState& st) {
    uint32_t sa = s >> 24, da = d >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
        uint32_t fs = Factor(st.srcBlend, sc, sa, dc, da, false);
        uint32_t fd = Factor(st.destBlend, sc, sa, dc, da, false);
        out |= Combine(st.blendOp, sc, dc, fs, fd) << shift;
    }
    uint32_t fs = Factor(st.srcBlendAlpha, sa, sa, da, da, true);
    uint32_t fd = Factor(st.destBlendAlpha, sa, sa, da, da, true);
    return out | (Combine(st.blendOpAlpha, sa, da, fs, fd) << 24);
}

inline uint32_t CombineSources(Source color, Source alpha, uint32_t tex, uint32_t dif) {
    uint32_t rgb, a;
    switch (color) {
    case Source::Diffuse: rgb = dif & 0xFFFFFF; break;
    case Source::Texture: rgb = tex & 0xFFFFFF; break;
    default:
        rgb = (Mul255((tex >> 16) & 255, (dif >> 16) & 255) << 16) |
              (Mul255((tex >> 8) & 255, (dif >> 8) & 255) << 8) | Mul255(tex & 255, dif & 255);
    }
    switch (alpha) {
    case Source::Diffuse: a = dif >> 24; break;
    case Source::Texture: a = tex >> 24; break;
    default: a = Mul255(tex >> 24, dif >> 24);
    }
    return (a << 24) | rgb;
}

// Calls run(texels, offset, count) over `n` texels of one texture row from
// column `tx` on, in stretches that need no addressing per texel.
template <typename Run>
void ForTexelRuns(const uint32_t* row, int width, bool wrap, int64_t tx, int n, Run run) {
    int i = 0;
    while (i < n) {
        const int64_t col = tx + i;
        int count;
        if (wrap) {
            const int c = WrapIndex(col, width);
            count = std::min(n - i, width - c);
            run(row + c, i, count);
        } else if (col >= 0 && col < width) {
            count = int(std::min<int64_t>(n - i, width - col));
            run(row + col, i, count);
        } else {
            count = 1;
            run(row + ClampIndex(col, width), i, 1);
        }
        i += count;
    }
}

}  // namespace

// A triangle's colour planes, kept apart from its Setup: most triangles are
// flat, and a batch's items are read through many times.
struct Rasterizer::Gouraud {
    double c[4], dcdx[4], dcdy[4];  // a, r, g, b in 0..255
};

struct Rasterizer::Setup {
    double x0, y0;
    bool flat;
    bool linear;
    bool oneToOne;
    Source colorSource, alphaSource;
    uint32_t flatColor;
    uint32_t gouraud;  // unless flat, its colour planes in m_Gouraud
    double s, dsdx, dsdy, t, dtdx, dtdy;
    int64_t sOff, tOff;
};

// A queued triangle, or two merged into a rectangle. Queue fills in what
// the item's shading reads, so it is not cleared first.
struct Rasterizer::Item {
    Item() {}

    Setup shade;
    int32_t x[3], y[3];  // snapped (within the guard band, so 28 bits), clockwise
    int rowFirst, rowLast;
    int colFirst, colLast;  // a rectangle's columns
    bool rect;
    bool pairNext;  // its rows go out with the next item's (see SameFilteredRun)
};

// Runs jobs on a fixed set of threads, the calling thread among them. A job
// is over when its parts are done: a worker the system wakes only later finds
// nothing left to take, so the pool never waits for a thread that could not
// run at once.
class Rasterizer::Pool {
public:
    explicit Pool(int threads) {
        for (int i = 1; i < threads; ++i) m_Threads.emplace_back([this] { Work(); });
    }

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Threads) t.join();
    }

    int Size() const { return int(m_Threads.size()) + 1; }

    // job(i) for every i in [0, count); returns when all are done.
    void Run(int count, const std::function<void(int)>& job) {
        uint32_t generation;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            generation = ++m_Generation;
            m_Job = &job;
            m_Count = count;
            m_Done.store(0);
            m_Claims.store(uint64_t(generation) << 32);
        }
        m_Wake.notify_all();
        Share(generation, job, count);
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Finished.wait(lock, [&] { return m_Done.load() == count; });
    }

private:
    // Takes parts of the job of `generation` while there are any left.
    void Share(uint32_t generation, const std::function<void(int)>& job, int count) {
        uint64_t claims = m_Claims.load();
        for (;;) {
            if (uint32_t(claims >> 32) != generation || int(uint32_t(claims)) >= count) return;
            if (!m_Claims.compare_exchange_weak(claims, claims + 1)) continue;
            job(int(uint32_t(claims)));
            if (m_Done.fetch_add(1) + 1 == count) {
                // Under the lock, so that Run cannot miss the notice.
                { std::lock_guard<std::mutex> lock(m_Mutex); }
                m_Finished.notify_one();
            }
            claims = m_Claims.load();
        }
    }

    void Work() {
        uint32_t seen = 0;
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            m_Wake.wait(lock, [&] { return m_Stop || m_Generation != seen; });
            if (m_Stop) return;
            seen = m_Generation;
            const std::function<void(int)>* job = m_Job;
            const int count = m_Count;
            lock.unlock();
            // The job stays alive while any of its parts is unclaimed or runs.
            Share(seen, *job, count);
            lock.lock();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Finished;
    std::vector<std::thread> m_Threads;
    const std::function<void(int)>* m_Job = nullptr;
    int m_Count = 0;
    uint32_t m_Generation = 0;
    bool m_Stop = false;
    // The job's generation (high half) and its next part (low half).
    std::atomic<uint64_t> m_Claims{0};
    std::atomic<int> m_Done{0};
};

Rasterizer::Rasterizer() : m_Kernels(&FastestKernels()) { SetPaths(RasterPaths{}); }

Rasterizer::~Rasterizer() = default;

int DefaultRasterThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

int DefaultRasterThreads(int64_t targetPixels) {
    return targetPixels >= kPoolMinTargetPixels ? DefaultRasterThreads() : 1;
}

int Rasterizer::Threads() const {
    if (m_Paths.threads > 0) return m_Paths.threads;
    return DefaultRasterThreads(int64_t(m_State.target.width) * m_State.target.height);
}

void Rasterizer::SetPaths(const RasterPaths& paths) {
    Flush();
    m_Paths = paths;
    m_Kernels = paths.vector ? &FastestKernels(paths.wideVector) : &ScalarKernels();
    ChooseBlendKernel();
    // Started when a batch first needs it.
    m_Pool.reset();
}

void Rasterizer::SetState(const RasterState& state) {
    Flush();
    m_State = state;
    RasterState& st = m_State;
    if (st.srcBlend == BOTHSRCALPHA || st.srcBlend == BOTHINVSRCALPHA) {
        bool inv = st.srcBlend == BOTHINVSRCALPHA;
        st.srcBlend = inv ? INVSRCALPHA : SRCALPHA;
        st.destBlend = inv ? SRCALPHA : INVSRCALPHA;
    }
    m_NeedsTexture = st.colorSource != Source::Diffuse || st.alphaSource != Source::Diffuse;
    bool sameAlpha = st.srcBlend == st.srcBlendAlpha && st.destBlend == st.destBlendAlpha &&
                     st.blendOp == st.blendOpAlpha;
    m_Kernel = Kernel::Generic;
    if (!st.blend || (sameAlpha && st.blendOp == OP_ADD && st.srcBlend == ONE && st.destBlend == ZERO))
        m_Kernel = Kernel::Copy;
    else if (sameAlpha && st.blendOp == OP_ADD && st.srcBlend == SRCALPHA && st.destBlend == INVSRCALPHA)
        m_Kernel = Kernel::AlphaBlend;
    else if (sameAlpha && st.blendOp == OP_ADD && st.srcBlend == SRCALPHA && st.destBlend == ONE)
        m_Kernel = Kernel::Additive;
    ChooseBlendKernel();
}

void Rasterizer::ChooseBlendKernel() {
    switch (m_Kernel) {
    case Kernel::Copy: m_BlendKernel = m_Kernels->copy; break;
    case Kernel::AlphaBlend: m_BlendKernel = m_Kernels->alphaBlend; break;
    case Kernel::Additive: m_BlendKernel = m_Kernels->additive; break;
    case Kernel::Generic: m_BlendKernel = nullptr; break;
    }
}

void Rasterizer::Blend(uint32_t* dst, const uint32_t* src, int n) const {
    const uint32_t orMask = m_State.target.hasAlpha ? 0 : 0xFF000000u;
    if (m_BlendKernel) {
        m_BlendKernel(dst, src, n, orMask);
        return;
    }
    for (int i = 0; i < n; ++i) dst[i] = BlendGeneric(src[i], dst[i] | orMask, m_State) | orMask;
}

// 1:1 texels that nothing changes on their way to the blend.
bool Rasterizer::DirectTexels(const Setup& s) const {
    return s.oneToOne && m_State.texture.hasAlpha && s.colorSource == Source::Texture &&
           s.alphaSource == Source::Texture;
}

namespace {

// Where snapping cannot overflow; false for a corner that is not finite.
bool InGuardBand(const RasterVertex& p) { return std::fabs(p.x) < kGuard && std::fabs(p.y) < kGuard; }

}  // namespace

void Rasterizer::Triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    const RasterVertex v[3] = {a, b, c};
    for (const RasterVertex& p : v)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    bool inside = true;
    for (const RasterVertex& p : v) inside = inside && InGuardBand(p);
    if (inside)
        Queue(v);
    else
        ClipAndQueue(v);
}

namespace {

struct ClipVertex {
    double x, y, c[4], u, v;
};

ClipVertex ToClip(const RasterVertex& r) {
    ClipVertex out{r.x, r.y, {}, r.u, r.v};
    for (int k = 0; k < 4; ++k) out.c[k] = double((r.color >> (24 - 8 * k)) & 255);
    return out;
}

RasterVertex FromClip(const ClipVertex& c) {
    uint32_t color = 0;
    for (int k = 0; k < 4; ++k)
        color |= uint32_t(std::lround(std::clamp(c.c[k], 0.0, 255.0))) << (24 - 8 * k);
    return RasterVertex{float(c.x), float(c.y), color, float(c.u), float(c.v)};
}

ClipVertex LerpClip(const ClipVertex& a, const ClipVertex& b, double t) {
    ClipVertex r;
    r.x = a.x + (b.x - a.x) * t;
    r.y = a.y + (b.y - a.y) * t;
    for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
    r.u = a.u + (b.u - a.u) * t;
    r.v = a.v + (b.v - a.v) * t;
    return r;
}

}  // namespace

void Rasterizer::ClipAndQueue(const RasterVertex* in) {
    ClipVertex poly[16], next[16];
    int n = 3;
    for (int i = 0; i < 3; ++i) poly[i] = ToClip(in[i]);
    // Four planes: x >= -B, x <= B, y >= -B, y <= B.
    for (int plane = 0; plane < 4 && n > 0; ++plane) {
        auto dist = [plane](const ClipVertex& p) {
            double coord = plane < 2 ? p.x : p.y;
            return (plane % 2 == 0) ? coord + kClipBox : kClipBox - coord;
        };
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const ClipVertex& cur = poly[i];
            const ClipVertex& nxt = poly[(i + 1) % n];
            double dc = dist(cur), dn = dist(nxt);
            if (dc >= 0) next[m++] = cur;
            if ((dc >= 0) != (dn >= 0)) next[m++] = LerpClip(cur, nxt, dc / (dc - dn));
        }
        n = m;
        std::copy(next, next + n, poly);
    }
    for (int i = 1; i + 1 < n; ++i) {
        RasterVertex tri[3] = {FromClip(poly[0]), FromClip(poly[i]), FromClip(poly[i + 1])};
        Queue(tri);
    }
}

// A triangle's corners snapped to 1/256 pixel, clockwise, and its rows.
struct Rasterizer::Placed {
    int32_t x[3], y[3];
    int rowFirst, rowLast;
    const RasterVertex* v[3];
};

// A triangle's planes: the steps of a value along x and y, from its values at
// the corners.
struct Rasterizer::Planes {
    double ex1, ey1, ex2, ey2, inv;

    Planes(const int32_t* x, const int32_t* y)
        : ex1(double(int64_t(x[1]) - x[0]) / 256.0), ey1(double(int64_t(y[1]) - y[0]) / 256.0),
          ex2(double(int64_t(x[2]) - x[0]) / 256.0), ey2(double(int64_t(y[2]) - y[0]) / 256.0),
          inv(1.0 / (ex1 * ey2 - ex2 * ey1)) {}

    void Of(double a0, double a1, double a2, double& dadx, double& dady) const {
        dadx = ((a1 - a0) * ey2 - (a2 - a0) * ey1) * inv;
        dady = ((a2 - a0) * ex1 - (a1 - a0) * ex2) * inv;
    }
};

// False where nothing of the triangle is drawn: no area, culled or clipped.
bool Rasterizer::Place(const RasterVertex* in, Placed& out) const {
    const RasterState& st = m_State;
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = Snap(in[i].x);
        Y[i] = Snap(in[i].y);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    // Positive area is clockwise on the screen (y grows downwards).
    if ((st.cullMode == 3 && area < 0) || (st.cullMode == 2 && area > 0)) return false;
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    const int64_t rowFirst = std::max<int64_t>(CeilDiv(minY, 256), st.clipY0);
    const int64_t rowLast = std::min<int64_t>(FloorDiv(maxY, 256), st.clipY1 - 1);
    if (rowFirst > rowLast || st.clipX0 >= st.clipX1) return false;
    if (std::max({X[0], X[1], X[2]}) < int64_t(st.clipX0) * 256 || std::min({X[0], X[1], X[2]}) >= int64_t(st.clipX1) * 256)
        return false;
    int order[3] = {0, 1, 2};
    if (area < 0) std::swap(order[1], order[2]);
    for (int i = 0; i < 3; ++i) {
        out.x[i] = int32_t(X[order[i]]);
        out.y[i] = int32_t(Y[order[i]]);
        out.v[i] = &in[order[i]];
    }
    out.rowFirst = int(rowFirst);
    out.rowLast = int(rowLast);
    return true;
}

// How a triangle's texture lies on it, from its first corner; whether it
// maps texel for pixel.
void Rasterizer::MapTexture(const Placed& p, const Planes& planes, Setup& s) const {
    const RasterState& st = m_State;
    const RasterVertex* const* v = p.v;
    s.x0 = double(p.x[0]) / 256.0;
    s.y0 = double(p.y[0]) / 256.0;
    s.oneToOne = false;
    s.linear = false;
    s.sOff = s.tOff = 0;
    if (!m_NeedsTexture || !st.texture.bits) return;
    const double w = st.texture.width, h = st.texture.height;
    s.s = v[0]->u * w - 0.5;
    s.t = v[0]->v * h - 0.5;
    planes.Of(s.s, v[1]->u * w - 0.5, v[2]->u * w - 0.5, s.dsdx, s.dsdy);
    planes.Of(s.t, v[1]->v * h - 0.5, v[2]->v * h - 0.5, s.dtdx, s.dtdy);
    // The longer texel step along x or y, squared: above one texel the texture is minified.
    const double footprint = std::max(s.dsdx * s.dsdx + s.dtdx * s.dtdx, s.dsdy * s.dsdy + s.dtdy * s.dtdy);
    s.linear = footprint > (1.0 + 1e-6) * (1.0 + 1e-6) ? st.minLinear : st.magLinear;
    const double eps = 1e-6;
    if (std::fabs(s.dsdx - 1) < eps && std::fabs(s.dsdy) < eps && std::fabs(s.dtdx) < eps &&
        std::fabs(s.dtdy - 1) < eps) {
        double s00 = s.s - s.x0 - s.dsdy * s.y0, t00 = s.t - s.dtdx * s.x0 - s.y0;
        const int64_t rs = RoundToInt(s00), rt = RoundToInt(t00);
        if (std::fabs(s00 - double(rs)) < 1.0 / 1024 && std::fabs(t00 - double(rt)) < 1.0 / 1024) {
            s.oneToOne = true;
            s.sOff = rs;
            s.tOff = rt;
        }
    }
}

Rasterizer::Item& Rasterizer::AddItem(const Placed& p) {
    const RasterState& st = m_State;
    Item& item = m_Items.emplace_back();
    std::copy(p.x, p.x + 3, item.x);
    std::copy(p.y, p.y + 3, item.y);
    item.rowFirst = p.rowFirst;
    item.rowLast = p.rowLast;
    item.rect = false;
    item.colFirst = item.colLast = 0;

    const RasterVertex* const* v = p.v;
    Setup& s = item.shade;
    const Planes planes(p.x, p.y);
    s.flat = v[0]->color == v[1]->color && v[0]->color == v[2]->color;
    s.flatColor = v[0]->color;
    if (!s.flat) {
        s.gouraud = uint32_t(m_Gouraud.size());
        Gouraud& g = m_Gouraud.emplace_back();
        for (int k = 0; k < 4; ++k) {
            int shift = 24 - 8 * k;
            double c0 = (v[0]->color >> shift) & 255, c1 = (v[1]->color >> shift) & 255,
                   c2 = (v[2]->color >> shift) & 255;
            g.c[k] = c0;
            planes.Of(c0, c1, c2, g.dcdx[k], g.dcdy[k]);
        }
    }
    s.colorSource = st.colorSource;
    s.alphaSource = st.alphaSource;
    if (s.flat && (s.flatColor & 0xFFFFFF) == 0xFFFFFF && s.colorSource == Source::Modulate)
        s.colorSource = Source::Texture;
    if (s.flat && (s.flatColor >> 24) == 0xFF && s.alphaSource == Source::Modulate)
        s.alphaSource = Source::Texture;
    MapTexture(p, planes, s);
    return item;
}

void Rasterizer::Queue(const RasterVertex* in) {
    Placed p;
    if (!Place(in, p)) return;
    AddItem(p);
    if (m_Paths.mergeQuads) MergeWithPrevious();
}

namespace {

// The same colour at every pixel: what a pixel gets depends only on where it is.
bool SameEverywhere(const Rasterizer::Setup& a, const Rasterizer::Setup& b, bool textured) {
    if (!a.flat || !b.flat || a.flatColor != b.flatColor || a.colorSource != b.colorSource ||
        a.alphaSource != b.alphaSource)
        return false;
    if (!textured) return true;
    return a.oneToOne && b.oneToOne && a.sOff == b.sOff && a.tOff == b.tOff;
}

struct Box {
    int64_t x0, y0, x1, y1;
};

// Whether triangles a and b are the two halves of an axis-aligned rectangle,
// split along a diagonal; then they cover exactly its pixel centres, left and
// top edges included. Halves that share a side instead overlap.
bool SplitRectangle(const int32_t* ax, const int32_t* ay, const int32_t* bx, const int32_t* by, Box& box) {
    box = {std::min({ax[0], ax[1], ax[2]}), std::min({ay[0], ay[1], ay[2]}), std::max({ax[0], ax[1], ax[2]}),
           std::max({ay[0], ay[1], ay[2]})};
    auto corner = [&](int64_t x, int64_t y) { return (x == box.x0 || x == box.x1) && (y == box.y0 || y == box.y1); };
    int shared[2], count = 0;
    for (int k = 0; k < 3; ++k) {
        if (!corner(ax[k], ay[k]) || !corner(bx[k], by[k])) return false;
        for (int j = 0; j < 3; ++j)
            if (ax[k] == bx[j] && ay[k] == by[j] && count < 2) shared[count++] = k;
    }
    return count == 2 && ax[shared[0]] != ax[shared[1]] && ay[shared[0]] != ay[shared[1]];
}

// Triangle `a` made the rectangle `box` that it and its pair cover.
void MakeRectangle(Rasterizer::Item& a, const Box& box, const RasterState& st) {
    a.rect = true;
    a.colFirst = int(std::max<int64_t>(CeilDiv(box.x0, 256), st.clipX0));
    a.colLast = int(std::min<int64_t>(CeilDiv(box.x1, 256) - 1, st.clipX1 - 1));
    a.rowFirst = int(std::max<int64_t>(CeilDiv(box.y0, 256), st.clipY0));
    a.rowLast = int(std::min<int64_t>(CeilDiv(box.y1, 256) - 1, st.clipY1 - 1));
    if (a.colFirst > a.colLast) a.rowLast = a.rowFirst - 1;
}

}  // namespace

// Pairs are found as triangles come, as a pass over the batch would find
// them: a triangle joins the one before it unless that one is taken. The
// first becomes the rectangle; the second is dropped.
void Rasterizer::MergeWithPrevious() {
    const size_t n = m_Items.size();
    if (!m_PreviousOpen || n < 2) {
        m_PreviousOpen = true;
        return;
    }
    Item& a = m_Items[n - 2];
    const Item& b = m_Items[n - 1];
    Box box;
    const bool textured = m_NeedsTexture && m_State.texture.bits;
    if (!SameEverywhere(a.shade, b.shade, textured) || !SplitRectangle(a.x, a.y, b.x, b.y, box)) return;
    MakeRectangle(a, box, m_State);
    ++m_Counts.rectangles;
    m_Items.pop_back();
    m_PreviousOpen = false;
}

// What Queue(a), Queue(b) would make of two triangles that merge into a
// rectangle of one colour, without setting up the second as a triangle to
// draw; false, with nothing queued, for any others.
bool Rasterizer::QueueRectangle(const RasterVertex* a, const RasterVertex* b) {
    if (m_PreviousOpen || !m_Paths.mergeQuads) return false;
    const uint32_t color = a[0].color;
    // Inside the guard band, as Triangle asks before it queues.
    for (int i = 0; i < 3; ++i)
        if (a[i].color != color || b[i].color != color || !InGuardBand(a[i]) || !InGuardBand(b[i])) return false;
    Placed pa, pb;
    Box box;
    if (!Place(a, pa) || !Place(b, pb) || !SplitRectangle(pa.x, pa.y, pb.x, pb.y, box)) return false;
    Item& item = AddItem(pa);
    if (m_NeedsTexture && m_State.texture.bits) {
        Setup second;
        MapTexture(pb, Planes(pb.x, pb.y), second);
        const Setup& first = item.shade;
        if (!first.oneToOne || !second.oneToOne || first.sOff != second.sOff || first.tOff != second.tOff) {
            m_Items.pop_back();
            return false;
        }
    }
    MakeRectangle(item, box, m_State);
    ++m_Counts.rectangles;
    return true;
}

void Rasterizer::TriangleList(const RasterVertex* vertices, const uint32_t* indices, uint32_t count) {
    auto at = [&](uint32_t i) -> const RasterVertex& { return vertices[indices ? indices[i] : i]; };
    for (uint32_t i = 0; i < count;) {
        if (i + 1 < count) {
            const RasterVertex a[3] = {at(3 * i), at(3 * i + 1), at(3 * i + 2)};
            const RasterVertex b[3] = {at(3 * i + 3), at(3 * i + 4), at(3 * i + 5)};
            if (QueueRectangle(a, b)) {
                i += 2;
                continue;
            }
        }
        Triangle(at(3 * i), at(3 * i + 1), at(3 * i + 2));
        ++i;
    }
}

void Rasterizer::Flush() {
    if (m_Items.empty()) return;
    int first = m_State.clipY1, last = m_State.clipY0 - 1;
    int64_t pixels = 0;
    for (const Item& it : m_Items) {
        if (it.rowFirst > it.rowLast) continue;
        first = std::min(first, it.rowFirst);
        last = std::max(last, it.rowLast);
        const int64_t width = it.rect ? it.colLast - it.colFirst + 1
                                      : (std::max({it.x[0], it.x[1], it.x[2]}) - std::min({it.x[0], it.x[1], it.x[2]})) / 256 + 1;
        pixels += int64_t(it.rowLast - it.rowFirst + 1) * width;
        if (!it.rect && FilteredBlend(it.shade)) ++m_Counts.filteredTriangles;
    }
    if (first > last) {
        EndBatch();
        return;
    }
    const PixelBuffer& tex = m_State.texture;
    if (m_Paths.vector && m_NeedsTexture && tex.bits && (m_State.magLinear || m_State.minLinear) &&
        int64_t(tex.width) * tex.height <= kBorderedTexels)
        m_BorderedTexels = BorderTexture(tex, m_State.wrapU, m_State.wrapV, m_Bordered);
    const int bands = (last - first) / kBandRows + 1;
    const int threads = Threads();
    const bool pooled = threads > 1 && bands > 1 && pixels >= kPoolMinPixels;
    // The halves of quads whose rows are filtered alike go out together.
    for (size_t i = 0; i < m_Items.size(); ++i) {
        Item& it = m_Items[i];
        it.pairNext = i + 1 < m_Items.size() && SameFilteredRun(it, m_Items[i + 1]);
        if (!it.pairNext) continue;
        ++m_Counts.filteredPairs;
        m_Items[++i].pairNext = false;
    }
    if (!pooled) {
        // One thread draws each item whole: a sprite across two bands is one call, not two.
        for (size_t i = 0; i < m_Items.size(); ++i) {
            const Item& it = m_Items[i];
            if (it.pairNext) {
                const Item& next = m_Items[++i];
                FilteredRows(it, &next, std::min(it.rowFirst, next.rowFirst), std::max(it.rowLast, next.rowLast));
            } else if (it.rowFirst <= it.rowLast) {
                DrawRows(it, it.rowFirst, it.rowLast);
            }
        }
        EndBatch();
        return;
    }
    // Items listed per band, in the order they came.
    m_BandFirstRow = first;
    m_BandStart.assign(size_t(bands) + 1, 0);
    auto eachBand = [&](const Item& it, auto visit) {
        if (it.rowFirst > it.rowLast) return;
        for (int b = (it.rowFirst - first) / kBandRows; b <= (it.rowLast - first) / kBandRows; ++b) visit(size_t(b));
    };
    for (const Item& it : m_Items) eachBand(it, [&](size_t b) { ++m_BandStart[b + 1]; });
    for (int b = 0; b < bands; ++b) m_BandStart[size_t(b) + 1] += m_BandStart[size_t(b)];
    m_BandItems.resize(m_BandStart.back());
    m_BandFill.assign(m_BandStart.begin(), m_BandStart.end() - 1);
    for (size_t i = 0; i < m_Items.size(); ++i)
        eachBand(m_Items[i], [&](size_t b) { m_BandItems[m_BandFill[b]++] = uint32_t(i); });
    if (!m_Pool || m_Pool->Size() != threads) m_Pool = std::make_unique<Pool>(threads);
    ++m_Counts.pooledBatches;
    m_Pool->Run(bands, [this](int band) { DrawBand(band); });
    EndBatch();
}

void Rasterizer::EndBatch() {
    m_Items.clear();
    m_PreviousOpen = false;
    m_Gouraud.clear();
    // The texture may change before the next batch.
    m_BorderedTexels = nullptr;
}

namespace {

// The pixel centres of a triangle, row by row. Edge function
// E(px) = dx*(py - ya) - dy*(px*256 - xa) must reach `bias` (0 on top and left
// edges, else 1). Writing it as A*px + B, the bound on px is a floor division
// that is stepped from row to row without dividing. A triangle has one or two
// edges of each side; a missing one is an edge too far away to bound anything.
class EdgeWalker {
public:
    EdgeWalker(const int32_t* x, const int32_t* y, int row) {
        int lower = 0, upper = 0;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const int64_t dx = int64_t(x[j]) - x[i], dy = int64_t(y[j]) - y[i];
            const int64_t bias = (dy < 0 || (dy == 0 && dx > 0)) ? 0 : 1;
            const int64_t b = dx * (int64_t(row) * 256 - y[i]) + dy * x[i] - bias;
            if (dy == 0) {
                m_Flat = true;
                m_FlatB = b;
                m_FlatStep = dx * 256;
                continue;
            }
            // Lower bound: px >= ceil((bias - B) / A) = -floor((B - bias) / A), A = -dy*256 > 0.
            // Upper bound: px <= floor((B - bias) / -A).
            Edge& ed = dy < 0 ? m_Lower[lower++] : m_Upper[upper++];
            ed.d = std::llabs(dy) * 256;
            ed.q = FloorDiv(b, ed.d);
            ed.r = b - ed.q * ed.d;
            ed.sq = FloorDiv(dx * 256, ed.d);
            ed.sr = dx * 256 - ed.sq * ed.d;
        }
        for (; lower < 2; ++lower) m_Lower[lower] = Edge{};
        for (; upper < 2; ++upper) m_Upper[upper] = Edge{};
    }

    // Narrows [lo, hi] to the current row's pixels, and moves to the next row.
    void Next(int64_t& lo, int64_t& hi) {
        lo = std::max({lo, -m_Lower[0].q, -m_Lower[1].q});
        hi = std::min({hi, m_Upper[0].q, m_Upper[1].q});
        if (m_Flat) {
            if (m_FlatB < 0) hi = lo - 1;
            m_FlatB += m_FlatStep;
        }
        for (Edge& ed : m_Lower) ed.Step();
        for (Edge& ed : m_Upper) ed.Step();
    }

private:
    struct Edge {
        int64_t q = int64_t(1) << 60, r = 0, d = 1;  // numerator = q*d + r, 0 <= r < d
        int64_t sq = 0, sr = 0;                      // the per-row step, divided the same way
        // Without branches: the carries of a sloping edge follow no pattern.
        void Step() {
            r += sr;
            const int64_t carry = r >= d;
            q += sq + carry;
            r -= d & -carry;
        }
    } m_Lower[2], m_Upper[2];
    bool m_Flat = false;  // a horizontal edge: B - bias, stepped, must not go below 0
    int64_t m_FlatB = 0, m_FlatStep = 0;
};

}  // namespace

// A span's start on its triangle's planes in 1/65536, and the steps per pixel.
struct Rasterizer::SpanStart {
    int64_t c[4], dc[4];        // a, r, g, b
    int64_t s16, t16, ds, dt;  // texel space
};

void Rasterizer::DrawBand(int band) const {
    const int top = m_BandFirstRow + band * kBandRows, bottom = top + kBandRows - 1;
    const uint32_t end = m_BandStart[size_t(band) + 1];
    for (uint32_t k = m_BandStart[size_t(band)]; k < end; ++k) {
        const uint32_t index = m_BandItems[k];
        const Item& it = m_Items[index];
        // The other half of a pair may have no rows in this band.
        if (it.pairNext && k + 1 < end && m_BandItems[k + 1] == index + 1) {
            const Item& next = m_Items[index + 1];
            FilteredRows(it, &next, std::max(top, std::min(it.rowFirst, next.rowFirst)),
                         std::min(bottom, std::max(it.rowLast, next.rowLast)));
            ++k;
            continue;
        }
        DrawRows(it, std::max(top, it.rowFirst), std::min(bottom, it.rowLast));
    }
}

void Rasterizer::DrawRows(const Item& item, int first, int last) const {
    const RasterState& st = m_State;
    if (item.rect) {
        const Setup& s = item.shade;
        const PixelBuffer& tex = st.texture;
        const int n = item.colLast - item.colFirst + 1;
        const int64_t tx = item.colFirst + s.sOff;
        // Texel rows that need no addressing go to the blend kernel whole, as
        // many at a time as lie one after the other (or repeat one, clamped).
        if (m_BlendKernel && DirectTexels(s) && tx >= 0 && tx + n <= tex.width) {
            const uint32_t orMask = st.target.hasAlpha ? 0 : 0xFF000000u;
            for (int row = first; row <= last;) {
                const int64_t v = row + s.tOff, left = last - row + 1;
                int64_t texRow = v, count = std::min<int64_t>(left, tex.height - v), texPitch = tex.pitch;
                if (st.wrapV) {
                    texRow = WrapIndex(v, tex.height);
                    count = std::min<int64_t>(left, tex.height - texRow);
                } else if (v < 0 || v >= tex.height) {
                    texRow = ClampIndex(v, tex.height);
                    count = v < 0 ? std::min<int64_t>(left, -v) : left;
                    texPitch = 0;
                }
                m_Kernels->blendRows(m_Kernel, st.target.bits + int64_t(row) * st.target.pitch + item.colFirst,
                                     st.target.pitch, tex.bits + texRow * tex.pitch + tx, texPitch, n, int(count),
                                     orMask);
                row += int(count);
            }
            return;
        }
        for (int row = first; row <= last; ++row) Span(s, row, item.colFirst, item.colLast + 1);
        return;
    }
    if (FilteredBlend(item.shade)) {
        FilteredRows(item, nullptr, first, last);
        return;
    }
    EdgeWalker edges(item.x, item.y, first);
    for (int row = first; row <= last; ++row) {
        int64_t lo = st.clipX0, hi = st.clipX1 - 1;
        edges.Next(lo, hi);
        if (lo <= hi) Span(item.shade, row, int(lo), int(hi) + 1);
    }
}

// Bilinear texels, modulated by nothing or by a flat colour, onto the target
// by a blend kernel: each row is one call that filters and blends.
bool Rasterizer::FilteredBlend(const Setup& s) const {
    if (!m_Paths.filterAndBlend || !m_BlendKernel || !m_NeedsTexture || !m_State.texture.bits || s.oneToOne || !s.linear) return false;
    const bool direct = s.colorSource == Source::Texture && s.alphaSource == Source::Texture;
    return direct || (s.flat && s.colorSource == Source::Modulate && s.alphaSource == Source::Modulate);
}

// Whether item b's rows may go out with item a's, row by row: both filtered
// and blended with one texel run, but where their spans start. A row still
// meets them in the order they came.
bool Rasterizer::SameFilteredRun(const Item& a, const Item& b) const {
    const Setup &s = a.shade, &t = b.shade;
    if (a.rect || b.rect || a.rowFirst > b.rowLast || b.rowFirst > a.rowLast || !FilteredBlend(s) || !FilteredBlend(t))
        return false;
    if (s.colorSource != t.colorSource || s.alphaSource != t.alphaSource) return false;
    if (s.colorSource == Source::Modulate && s.flatColor != t.flatColor) return false;
    return TexelStep(s.dsdx) == TexelStep(t.dsdx) && TexelStep(s.dtdx) == TexelStep(t.dtdx);
}

// Rows [first, last] of `item`, and of `second` where it is given: where the
// two meet on a row, as one span of two parts (the halves of a quad).
void Rasterizer::FilteredRows(const Item& item, const Item* second, int first, int last) const {
    const RasterState& st = m_State;
    const Setup& s = item.shade;
    const PixelBuffer& tex = st.texture;
    TexelRun run{&tex, st.wrapU, st.wrapV, 0, 0, TexelStep(s.dsdx), TexelStep(s.dtdx), tex.hasAlpha ? 0 : 0xFF000000u};
    if (s.colorSource == Source::Modulate) run.color = s.flatColor;
    run.bordered = m_BorderedTexels;
    run.borderedPitch = tex.width + 2;
    const uint32_t orMask = st.target.hasAlpha ? 0 : 0xFF000000u;
    struct Rows {
        const Item* item;
        EdgeWalker edges;
    };
    Rows rows[2] = {{&item, EdgeWalker(item.x, item.y, std::max(first, item.rowFirst))},
                    {second, second ? EdgeWalker(second->x, second->y, std::max(first, second->rowFirst))
                                    : EdgeWalker(item.x, item.y, first)}};
    auto start = [&](const Setup& sh, int row, int64_t lo, int64_t hi) {
        const double px = double(lo) - sh.x0, py = row - sh.y0;
        return TexelSpan{st.target.bits + int64_t(row) * st.target.pitch + lo, int(hi - lo + 1),
                         TexelStep(sh.s + sh.dsdx * px + sh.dsdy * py), TexelStep(sh.t + sh.dtdx * px + sh.dtdy * py)};
    };
    // A band's rows at a time, two spans a row at most; not cleared first, as
    // particles are drawn a few rows each.
    alignas(TexelSpan) unsigned char storage[sizeof(TexelSpan) * 2 * kBandRows];
    TexelSpan* const spans = reinterpret_cast<TexelSpan*>(storage);
    int count = 0;
    for (int row = first; row <= last; ++row) {
        int64_t lo[2], hi[2];
        bool has[2] = {false, false};
        for (int k = 0; k < 2; ++k) {
            const Item* it = rows[k].item;
            if (!it || row < it->rowFirst || row > it->rowLast) continue;
            lo[k] = st.clipX0;
            hi[k] = st.clipX1 - 1;
            rows[k].edges.Next(lo[k], hi[k]);
            has[k] = lo[k] <= hi[k];
        }
        if (has[0] && has[1] && (hi[0] + 1 == lo[1] || hi[1] + 1 == lo[0])) {
            const int l = hi[0] + 1 == lo[1] ? 0 : 1, r = 1 - l;
            TexelSpan span = start(rows[l].item->shade, row, lo[l], hi[r]);
            const TexelSpan right = start(rows[r].item->shade, row, lo[r], hi[r]);
            span.split = int(lo[r] - lo[l]);
            span.s16b = right.s16;
            span.t16b = right.t16;
            new (spans + count++) TexelSpan(span);
        } else {
            for (int k = 0; k < 2; ++k)
                if (has[k]) new (spans + count++) TexelSpan(start(rows[k].item->shade, row, lo[k], hi[k]));
        }
        if (count > 2 * kBandRows - 2) {
            m_Kernels->bilinearBlend(run, spans, count, m_Kernel, orMask);
            count = 0;
        }
    }
    if (count > 0) m_Kernels->bilinearBlend(run, spans, count, m_Kernel, orMask);
}

void Rasterizer::StartSpan(const Setup& s, const Gouraud* g, int x, int y, SpanStart& out) const {
    if (!s.flat) {
        for (int k = 0; k < 4; ++k) {
            const double start = g->c[k] + g->dcdx[k] * (x - s.x0) + g->dcdy[k] * (y - s.y0);
            out.c[k] = RoundToInt(start * 65536.0);
            out.dc[k] = RoundToInt(g->dcdx[k] * 65536.0);
        }
    }
    if (!m_NeedsTexture || !m_State.texture.bits || s.oneToOne) return;
    const double px = x - s.x0, py = y - s.y0;
    out.s16 = TexelStep(s.s + s.dsdx * px + s.dsdy * py);
    out.t16 = TexelStep(s.t + s.dtdx * px + s.dtdy * py);
    out.ds = TexelStep(s.dsdx);
    out.dt = TexelStep(s.dtdx);
}

namespace {

// The nearest texel of each pixel of a run.
void PointTexels(const TexelRun& run, int n, uint32_t* out) {
    const PixelBuffer& tex = *run.texture;
    int64_t s16 = run.s16, t16 = run.t16;
    for (int k = 0; k < n; ++k, s16 += run.ds, t16 += run.dt) {
        const uint32_t* row = tex.bits + int64_t(AddressIndex((t16 + 32768) >> 16, tex.height, run.wrapV)) * tex.pitch;
        out[k] = row[AddressIndex((s16 + 32768) >> 16, tex.width, run.wrapU)] | run.orMask;
    }
}

// A flat colour's part in a textured pixel, as one colour that multiplies
// the texel channel by channel: 255 where the channel is the texel's own, the
// colour's channel where it modulates or replaces it.
uint32_t FlatModulation(const Rasterizer::Setup& s) {
    const uint32_t rgb = s.colorSource == Source::Texture ? 0xFFFFFFu : s.flatColor & 0xFFFFFFu;
    const uint32_t alpha = s.alphaSource == Source::Texture ? 0xFF000000u : s.flatColor & 0xFF000000u;
    return rgb | alpha;
}

// The channels of a flat textured pixel that the texel does not change: those
// the colour replaces, and alpha when the texture has none (255 times the
// modulation is the modulation).
uint32_t FlatFixedChannels(const Rasterizer::Setup& s, bool textureAlpha) {
    return (s.colorSource == Source::Diffuse ? 0xFFFFFFu : 0) |
           (s.alphaSource == Source::Diffuse || !textureAlpha ? 0xFF000000u : 0);
}

}  // namespace

// Pixels [i, i + n) of the span from `start`, at column x on row y.
void Rasterizer::ShadeRun(const Setup& s, const SpanStart& start, int y, int x, int i, int n, uint32_t* out) const {
    const RasterState& st = m_State;
    // A flat colour with texels: one pass of the modulate kernel over them,
    // not a diffuse run and a combine per pixel.
    if (m_Paths.vector && s.flat && m_NeedsTexture && st.texture.bits) {
        ShadeFlatRun(s, start, y, x, i, n, out);
        return;
    }
    // Untextured runs shade straight into `out`.
    uint32_t diffuseBuffer[kChunk];
    uint32_t* const diffuse = m_NeedsTexture ? diffuseBuffer : out;
    // A flat colour modulating both texture channels needs no diffuse run.
    const bool modulateFlat = s.flat && s.colorSource == Source::Modulate && s.alphaSource == Source::Modulate;
    const bool needDiffuse = (s.colorSource != Source::Texture || s.alphaSource != Source::Texture) &&
                             !(m_NeedsTexture && modulateFlat);
    if (needDiffuse) {
        if (s.flat) {
            std::fill_n(diffuse, n, s.flatColor);
        } else {
            for (int k = 0; k < n; ++k) {
                uint32_t px = 0;
                for (int c = 0; c < 4; ++c) {
                    const int64_t val = (start.c[c] + start.dc[c] * (i + k) + 32768) >> 16;
                    px |= uint32_t(std::clamp<int64_t>(val, 0, 255)) << (24 - 8 * c);
                }
                diffuse[k] = px;
            }
        }
    }
    if (!m_NeedsTexture) return;

    uint32_t buffer[kChunk];
    const bool direct = s.colorSource == Source::Texture && s.alphaSource == Source::Texture;
    uint32_t* texels = direct ? out : buffer;
    const PixelBuffer& tex = st.texture;
    const uint32_t texOr = tex.hasAlpha ? 0 : 0xFF000000u;
    if (!tex.bits) {
        std::fill_n(texels, n, 0xFF000000u);
    } else if (s.oneToOne) {
        const uint32_t* row = tex.bits + int64_t(AddressIndex(y + s.tOff, tex.height, st.wrapV)) * tex.pitch;
        ForTexelRuns(row, tex.width, st.wrapU, x + s.sOff, n, [&](const uint32_t* from, int at, int count) {
            for (int k = 0; k < count; ++k) texels[at + k] = from[k] | texOr;
        });
    } else {
        TexelRun run{&tex, st.wrapU, st.wrapV, start.s16 + start.ds * i, start.t16 + start.dt * i, start.ds, start.dt,
                     texOr};
        run.bordered = m_BorderedTexels;
        run.borderedPitch = tex.width + 2;
        if (s.linear) {
            // The kernel modulates by a flat colour as it filters.
            if (modulateFlat) {
                run.color = s.flatColor;
                m_Kernels->bilinear(run, n, out);
                return;
            }
            m_Kernels->bilinear(run, n, texels);
        } else {
            PointTexels(run, n, texels);
        }
    }
    if (direct) return;
    if (modulateFlat) {
        m_Kernels->modulate(out, texels, n, s.flatColor);
        return;
    }
    for (int k = 0; k < n; ++k) out[k] = CombineSources(s.colorSource, s.alphaSource, texels[k], diffuse[k]);
}

void Rasterizer::ShadeFlatRun(const Setup& s, const SpanStart& start, int y, int x, int i, int n, uint32_t* out) const {
    const RasterState& st = m_State;
    const PixelBuffer& tex = st.texture;
    const uint32_t texOr = tex.hasAlpha ? 0 : 0xFF000000u;
    const uint32_t color = FlatModulation(s), fixed = FlatFixedChannels(s, tex.hasAlpha);
    if (s.oneToOne) {
        const uint32_t* row = tex.bits + int64_t(AddressIndex(y + s.tOff, tex.height, st.wrapV)) * tex.pitch;
        ForTexelRuns(row, tex.width, st.wrapU, x + s.sOff, n, [&](const uint32_t* from, int at, int count) {
            m_Kernels->modulate(out + at, from, count, color);
        });
    } else {
        TexelRun run{&tex, st.wrapU, st.wrapV, start.s16 + start.ds * i, start.t16 + start.dt * i, start.ds, start.dt,
                     texOr};
        if (s.linear) {
            run.bordered = m_BorderedTexels;
            run.borderedPitch = tex.width + 2;
            run.color = color;
            m_Kernels->bilinear(run, n, out);
        } else {
            PointTexels(run, n, out);
            m_Kernels->modulate(out, out, n, color);
        }
    }
    if (!fixed) return;
    for (int k = 0; k < n; ++k) out[k] = (out[k] & ~fixed) | (color & fixed);
}

void Rasterizer::Span(const Setup& s, int y, int x0, int x1) const {
    const RasterState& st = m_State;
    if (DirectTexels(s)) {
        uint32_t* dst = st.target.bits + int64_t(y) * st.target.pitch;
        const PixelBuffer& tex = st.texture;
        const uint32_t* row = tex.bits + int64_t(AddressIndex(y + s.tOff, tex.height, st.wrapV)) * tex.pitch;
        ForTexelRuns(row, tex.width, st.wrapU, x0 + s.sOff, x1 - x0,
                     [&](const uint32_t* from, int at, int count) { Blend(dst + x0 + at, from, count); });
        return;
    }
    SpanStart start;
    StartSpan(s, s.flat ? nullptr : &m_Gouraud[s.gouraud], x0, y, start);
    ShadeSpan(s, start, y, x0, x1);
}

void Rasterizer::ShadeSpan(const Setup& s, const SpanStart& start, int y, int x0, int x1) const {
    uint32_t* dst = m_State.target.bits + int64_t(y) * m_State.target.pitch;
    uint32_t buffer[kChunk];
    for (int x = x0; x < x1; x += kChunk) {
        const int n = std::min(kChunk, x1 - x);
        ShadeRun(s, start, y, x, x - x0, n, buffer);
        Blend(dst + x, buffer, n);
    }
}

void Rasterizer::Line(const RasterVertex& a, const RasterVertex& b) {
    Flush();
    const RasterState& st = m_State;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double major0 = xMajor ? a.x : a.y, major1 = xMajor ? b.x : b.y;
    const double dMajor = major1 - major0;
    if (dMajor == 0) return;
    int64_t first, last;
    int step;
    if (dMajor > 0) {
        first = int64_t(std::ceil(major0));
        last = int64_t(std::ceil(major1)) - 1;
        step = 1;
    } else {
        first = int64_t(std::floor(major0));
        last = int64_t(std::floor(major1)) + 1;
        step = -1;
    }
    const int64_t count = (last - first) * step + 1;
    if (count <= 0) return;
    const int64_t limit = 1 << 16;
    if (std::llabs(first) > limit || std::llabs(last) > limit) return;

    // A line pixel is shaded like a one-pixel triangle span: same sampler and combiners.
    Setup s{};
    Gouraud g{};
    s.flat = false;
    s.colorSource = st.colorSource;
    s.alphaSource = st.alphaSource;
    s.linear = st.magLinear;
    const double w = st.texture.width, h = st.texture.height;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t c = first + i * step;
        const double t = (double(c) - major0) / dMajor;
        const double minor = xMajor ? a.y + dy * t : a.x + dx * t;
        const int64_t m = int64_t(std::floor(minor + 0.5));
        const int64_t px = xMajor ? c : m, py = xMajor ? m : c;
        if (px < st.clipX0 || px >= st.clipX1 || py < st.clipY0 || py >= st.clipY1) continue;
        s.x0 = double(px);
        s.y0 = double(py);
        for (int k = 0; k < 4; ++k) {
            const int shift = 24 - 8 * k;
            const double c0 = (a.color >> shift) & 255, c1 = (b.color >> shift) & 255;
            g.c[k] = c0 + (c1 - c0) * t;
        }
        s.s = (a.u + (double(b.u) - a.u) * t) * w - 0.5;
        s.t = (a.v + (double(b.v) - a.v) * t) * h - 0.5;
        s.dsdx = s.dsdy = s.dtdx = s.dtdy = 0;
        SpanStart start;
        StartSpan(s, &g, int(px), int(py), start);
        uint32_t src;
        ShadeRun(s, start, int(py), int(px), 0, 1, &src);
        Blend(st.target.bits + py * st.target.pitch + px, &src, 1);
    }
}

void FillRect(const PixelBuffer& buffer, int x0, int y0, int x1, int y1, uint32_t color) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, buffer.width);
    y1 = std::min(y1, buffer.height);
    if (!buffer.hasAlpha) color |= 0xFF000000u;
    for (int y = y0; y < y1; ++y)
        std::fill(buffer.bits + int64_t(y) * buffer.pitch + x0, buffer.bits + int64_t(y) * buffer.pitch + x1, color);
}

}  // namespace D3D9Layer
