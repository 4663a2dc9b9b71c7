// The plain kernels, which define every result, and the choice among the sets.

#include "platform/d3d9/RasterKernels.h"

#include <algorithm>
#include <cstring>

namespace D3D9Layer {

namespace {

// The blue and red bytes of an A8R8G8B8 pixel (green and alpha after a shift of 8), which the
// paired kernels work on two at a time.
constexpr uint32_t kLow = 0x00FF00FFu;

// Mul255 on the two channels in the 0x00FF00FF lanes of `x`.
inline uint32_t Mul255Pair(uint32_t x, uint32_t w) {
    // Each 16-bit lane holds at most 255 * 255 + 128 = 65153, so lanes never carry into each
    // other; the rounding is Mul255's, done per lane.
    uint32_t t = (x & kLow) * w + 0x00800080u;
    return ((t + ((t >> 8) & kLow)) >> 8) & kLow;
}

// Green and alpha come from the shifted pair, so all four channels, alpha included, are scaled by
// w.
inline uint32_t Mul255Pixel(uint32_t x, uint32_t w) { return Mul255Pair(x, w) | (Mul255Pair(x >> 8, w) << 8); }

void CopyScalar(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    if (!orMask) {
        // memmove, so overlapping ranges are allowed when nothing is ORed in.
        std::memmove(dst, src, size_t(n) * 4);
        return;
    }
    for (int i = 0; i < n; ++i) dst[i] = src[i] | orMask;
}

void AlphaBlendScalar(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i], d = dst[i], a = s >> 24;
        // Each sum stays within 255: the two products cannot both round up past it.
        dst[i] = (Mul255Pixel(s, a) + Mul255Pixel(d, 255 - a)) | orMask;
    }
}

void AdditiveScalar(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i], d = dst[i], a = s >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= std::min(255u, Mul255((s >> shift) & 255, a) + ((d >> shift) & 255)) << shift;
        dst[i] = out | orMask;
    }
}

void ModulateScalar(uint32_t* out, const uint32_t* src, int n, uint32_t color) {
    for (int i = 0; i < n; ++i) {
        uint32_t s = src[i], r = 0;
        // A color of 0xFFFFFFFF leaves every channel unchanged, since Mul255(a, 255) == a.
        for (int shift = 0; shift < 32; shift += 8) r |= Mul255((s >> shift) & 255, (color >> shift) & 255) << shift;
        out[i] = r;
    }
}

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) {
    // Two channels at once in the 0x00FF00FF lanes; f in 0..256.
    uint32_t rb = ((a & kLow) * (256 - f) + (b & kLow) * f + 0x00800080) >> 8;
    uint32_t ag = (((a >> 8) & kLow) * (256 - f) + ((b >> 8) & kLow) * f + 0x00800080) >> 8;
    return (rb & kLow) | ((ag & kLow) << 8);
}

// A texel's coordinate on one axis and its next neighbour's, inside the texture.
inline void AddressPair(int64_t i, int n, bool wrap, int& c0, int& c1) {
    // The unsigned compare accepts only 0 <= i < n - 1, where both texels lie inside; negatives
    // and the last column go through wrap or clamp, and so does every index when n is 1.
    if (uint64_t(i) < uint64_t(n - 1)) {
        c0 = int(i);
        c1 = c0 + 1;
        return;
    }
    c0 = AddressIndex(i, n, wrap);
    c1 = AddressIndex(i + 1, n, wrap);
}

inline uint32_t Bilinear(const TexelRun& run, int64_t s16, int64_t t16) {
    const PixelBuffer& tex = *run.texture;
    // Adding 128 rounds to the nearest 1/256, and fx and fy are bits 8 to 15 of that: s16 0x18080
    // gives texel 1 with fx 129.
    int64_t s = s16 + 128, t = t16 + 128;
    uint32_t fx = uint32_t((s >> 8) & 255), fy = uint32_t((t >> 8) & 255);
    int x0, x1, y0, y1;
    AddressPair(s >> 16, tex.width, run.wrapU, x0, x1);
    AddressPair(t >> 16, tex.height, run.wrapV, y0, y1);
    const uint32_t* r0 = tex.bits + int64_t(y0) * tex.pitch;
    const uint32_t* r1 = tex.bits + int64_t(y1) * tex.pitch;
    // Filters along u within each row first, then between the two rows.
    return Lerp8(Lerp8(r0[x0], r0[x1], fx), Lerp8(r1[x0], r1[x1], fx), fy) | run.orMask;
}

template <BlendKernel Blend>
void EachRowScalar(uint32_t* dst, int64_t dstPitch, const uint32_t* src, int64_t srcPitch, int n, int rows,
                   uint32_t orMask) {
    for (int r = 0; r < rows; ++r) Blend(dst + r * dstPitch, src + r * srcPitch, n, orMask);
}

void BlendRowsScalar(Rasterizer::Kernel kind, uint32_t* dst, int64_t dstPitch, const uint32_t* src, int64_t srcPitch,
                     int n, int rows, uint32_t orMask) {
    switch (kind) {
    case Rasterizer::Kernel::Copy: EachRowScalar<CopyScalar>(dst, dstPitch, src, srcPitch, n, rows, orMask); break;
    case Rasterizer::Kernel::AlphaBlend:
        EachRowScalar<AlphaBlendScalar>(dst, dstPitch, src, srcPitch, n, rows, orMask);
        break;
    default: EachRowScalar<AdditiveScalar>(dst, dstPitch, src, srcPitch, n, rows, orMask); break;
    }
}

}  // namespace

void BilinearScalar(const TexelRun& run, int n, uint32_t* out) {
    int64_t s16 = run.s16, t16 = run.t16;
    for (int i = 0; i < n; ++i, s16 += run.ds, t16 += run.dt) out[i] = Bilinear(run, s16, t16);
    // Modulation follows filtering and is skipped for white.
    if (run.color != 0xFFFFFFFFu) ModulateScalar(out, out, n, run.color);
}

const uint32_t* BorderTexture(const PixelBuffer& tex, bool wrapU, bool wrapV, std::vector<uint32_t>& out) {
    // The copy has one extra texel on every side, so its pitch is w + 2 and it has h + 2 rows.
    const int w = tex.width, h = tex.height, pitch = w + 2;
    out.resize(size_t(pitch) * size_t(h + 2));
    // Rows -1 and h hold the wrapped or clamped neighbours of the first and last rows, as
    // AddressIndex gives them.
    for (int y = -1; y <= h; ++y) {
        const uint32_t* from = tex.bits + int64_t(AddressIndex(y, h, wrapV)) * tex.pitch;
        uint32_t* to = out.data() + size_t(y + 1) * size_t(pitch) + 1;
        std::memcpy(to, from, size_t(w) * 4);
        to[-1] = from[AddressIndex(-1, w, wrapU)];
        to[w] = from[AddressIndex(w, w, wrapU)];
    }
    // Skips one row and one column, so the result points at texel (0, 0) and index -1 is valid in
    // either direction.
    return out.data() + pitch + 1;
}

const Kernels& ScalarKernels() {
    static const Kernels kScalar = {CopyScalar,     AlphaBlendScalar, AdditiveScalar, BlendRowsScalar,
                                    ModulateScalar, BilinearScalar,
                                    FilterThenBlend<BilinearScalar, CopyScalar, AlphaBlendScalar, AdditiveScalar>};
    return kScalar;
}

const Kernels& FastestKernels(bool wide) {
#if defined(__x86_64__)
    // The CPU feature tests run once, on the first call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    // The wide set is built on top of the AVX2 set only when AVX-512 F and BW are present;
    // otherwise it stays empty and is never returned.
    static const Kernels kWide = avx512 ? WideKernels(Avx2Kernels()) : Kernels{};
    if (avx512 && wide) return kWide;
    if (avx2) return Avx2Kernels();
#endif
    return ScalarKernels();
}

}  // namespace D3D9Layer
