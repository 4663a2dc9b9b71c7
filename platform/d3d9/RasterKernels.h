#pragma once
// The rasterizer's inner loops over one run of pixels. Each comes as plain C++,
// which defines the result, and, where the CPU has AVX2 or AVX-512, in vector
// form that gives the same bits.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/d3d9/Rasterizer.h"

namespace D3D9Layer {

// Round-to-nearest 8-bit product: Mul255(a, 255) == a.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

inline int WrapIndex(int64_t i, int n) {
    if (uint64_t(i) < uint64_t(n)) return int(i);
    int64_t r = i % n;
    return int(r < 0 ? r + n : r);
}

inline int ClampIndex(int64_t i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : int(i)); }

inline int AddressIndex(int64_t i, int n, bool wrap) { return wrap ? WrapIndex(i, n) : ClampIndex(i, n); }

// Texels of a run whose texture coordinates step by (ds, dt) from (s16, t16),
// in texel space (texel centres on integers) and 1/65536 texel.
struct TexelRun {
    const PixelBuffer* texture;
    bool wrapU, wrapV;
    int64_t s16, t16, ds, dt;
    uint32_t orMask;               // alpha for textures without one
    uint32_t color = 0xFFFFFFFFu;  // each texel's channels are multiplied by this one's
    // Null, or the texture inside a border of one texel that repeats its
    // wrapped or clamped neighbours (see BorderTexture): texel (0, 0) of it.
    // Each texel's right and lower neighbours then lie beside it in memory.
    const uint32_t* bordered = nullptr;
    int borderedPitch = 0;
};

// Textures up to this many texels get a border for bilinear runs; copying
// larger ones for each batch would cost more than it saves.
constexpr int kBorderedTexels = 128 * 128;

// `texture` with a border of one texel on each side, as wrapping or clamping
// addresses it, into `out`; returns texel (0, 0) of it.
const uint32_t* BorderTexture(const PixelBuffer& texture, bool wrapU, bool wrapV, std::vector<uint32_t>& out);

// `n` pixels from `dst` whose texture coordinates start at (s16, t16). Where
// two triangles meet on a row, the pixels from `split` on are the second's,
// and their coordinates, its own, start at (s16b, t16b).
struct TexelSpan {
    uint32_t* dst;
    int n;
    int64_t s16, t16;
    int split = 0;  // 0: one triangle
    int64_t s16b = 0, t16b = 0;
};

// A span's parts, each of one triangle; returns how many.
inline int SpanParts(const TexelSpan& span, TexelSpan (&parts)[2]) {
    if (span.split <= 0) {
        parts[0] = span;
        return 1;
    }
    parts[0] = TexelSpan{span.dst, span.split, span.s16, span.t16};
    parts[1] = TexelSpan{span.dst + span.split, span.n - span.split, span.s16b, span.t16b};
    return 2;
}

using BlendKernel = void (*)(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask);

struct Kernels {
    // dst = src | orMask
    BlendKernel copy;
    // Per channel: src * a + dst * (1 - a), a the source alpha.
    BlendKernel alphaBlend;
    // Per channel, saturated: src * a + dst.
    BlendKernel additive;
    // copy, alphaBlend or additive (`kind`, not Generic) over `rows` rows, each
    // row of `dst` and of `src` a pitch (in pixels) further on.
    void (*blendRows)(Rasterizer::Kernel kind, uint32_t* dst, int64_t dstPitch, const uint32_t* src, int64_t srcPitch,
                      int n, int rows, uint32_t orMask);
    // Every channel of `src` times the matching channel of `color`.
    void (*modulate)(uint32_t* out, const uint32_t* src, int n, uint32_t color);
    // Bilinear texels: weights in 1/256 steps, rounded along u, then along v.
    void (*bilinear)(const TexelRun& run, int n, uint32_t* out);
    // Bilinear texels of each span blended onto it as copy, alphaBlend or
    // additive do (`kind` is not Generic); the run gives all but where they start.
    void (*bilinearBlend)(const TexelRun& run, const TexelSpan* spans, int count, Rasterizer::Kernel kind,
                          uint32_t orMask);
};

// The plain bilinear run, which the vector ones fall back on.
void BilinearScalar(const TexelRun& run, int n, uint32_t* out);

// Filtered into a buffer, then blended: what every bilinearBlend must give.
template <void (*Filter)(const TexelRun&, int, uint32_t*), BlendKernel Copy, BlendKernel Alpha, BlendKernel Add>
void FilterThenBlend(const TexelRun& run, const TexelSpan* spans, int count, Rasterizer::Kernel kind,
                     uint32_t orMask) {
    constexpr int kChunk = 256;
    uint32_t buffer[kChunk];
    const BlendKernel blend = kind == Rasterizer::Kernel::Copy ? Copy : kind == Rasterizer::Kernel::AlphaBlend ? Alpha : Add;
    TexelRun part = run;
    for (const TexelSpan* whole = spans; whole < spans + count; ++whole) {
        TexelSpan parts[2];
        for (int k = 0, n = SpanParts(*whole, parts); k < n; ++k) {
            const TexelSpan& span = parts[k];
            for (int i = 0; i < span.n; i += kChunk) {
                const int chunk = std::min(kChunk, span.n - i);
                part.s16 = span.s16 + run.ds * i;
                part.t16 = span.t16 + run.dt * i;
                Filter(part, chunk, buffer);
                blend(span.dst + i, buffer, chunk, orMask);
            }
        }
    }
}

const Kernels& ScalarKernels();
// The vector kernels where the CPU has them, else the scalar ones; `wide`:
// 512-bit ones where it has those.
const Kernels& FastestKernels(bool wide = true);

#if defined(__x86_64__)
// Only for CPUs with AVX2.
const Kernels& Avx2Kernels();
// `narrow` (the AVX2 kernels) with the 512-bit ones in place of those it has;
// only for CPUs with AVX-512 F and BW.
Kernels WideKernels(const Kernels& narrow);
#endif

}  // namespace D3D9Layer
