// The kernels eight pixels a step (four where they filter), for CPUs with
// AVX2: the same bits as the plain ones.

#include "platform/d3d9/RasterKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

namespace D3D9Layer {

namespace {

#define KX2_AVX2 __attribute__((target("avx2")))

// 16-bit lanes: round(x * w / 255) for x, w <= 255 (the same as Mul255).
KX2_AVX2 inline __m256i Mul255x16(__m256i x, __m256i w) {
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, w), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// Each pixel's alpha in both of its 16-bit lanes.
KX2_AVX2 inline __m256i AlphaPairs(__m256i px) {
    const __m256i pick = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                          3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(px, pick);
}

KX2_AVX2 inline __m256i Low(__m256i px) { return _mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF)); }
KX2_AVX2 inline __m256i High(__m256i px) { return _mm256_srli_epi16(px, 8); }
KX2_AVX2 inline __m256i Join(__m256i low, __m256i high) { return _mm256_or_si256(low, _mm256_slli_epi16(high, 8)); }

// Lanes below `count` (1..8) set: loads and stores of a run's last pixels.
KX2_AVX2 inline __m256i TailMask(int count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

KX2_AVX2 inline __m256i Load8(const uint32_t* p, int count) {
    return count >= 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                      : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), TailMask(count));
}

KX2_AVX2 inline void Store8(uint32_t* p, __m256i v, int count) {
    if (count >= 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), TailMask(count), v);
}

KX2_AVX2 inline bool AllAlpha(__m256i px, uint32_t alpha) {
    const __m256i bits = _mm256_set1_epi32(int(0xFF000000u));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(px, bits), _mm256_set1_epi32(int(alpha << 24)))) ==
           -1;
}

// One step of a kernel over `count` (1..8) pixels; `skipClear`: clear texels
// may leave the target as it is.
using Step8 = void (*)(uint32_t* dst, const uint32_t* src, int count, __m256i value, bool skipClear);

// Whole vectors while the run goes on, then one masked step for its tail: a
// loop that asks at every step how much is left runs rows a third slower.
template <Step8 Step>
KX2_AVX2 inline void EachStep8(uint32_t* dst, const uint32_t* src, int n, __m256i value, bool skipClear) {
    int i = 0;
    for (; i + 8 <= n; i += 8) Step(dst + i, src + i, 8, value, skipClear);
    if (i < n) Step(dst + i, src + i, n - i, value, skipClear);
}

KX2_AVX2 inline void CopyStep(uint32_t* dst, const uint32_t* src, int count, __m256i mask, bool) {
    Store8(dst, _mm256_or_si256(Load8(src, count), mask), count);
}

KX2_AVX2 inline void AlphaBlendStep(uint32_t* dst, const uint32_t* src, int count, __m256i mask, bool skipClear) {
    const __m256i s = Load8(src, count);
    // Runs of clear or opaque texels are common in sprites.
    if (skipClear && AllAlpha(s, 0)) return;
    if (AllAlpha(s, 255)) {
        Store8(dst, _mm256_or_si256(s, mask), count);
        return;
    }
    const __m256i d = Load8(dst, count);
    const __m256i a = AlphaPairs(s), ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    const __m256i low = _mm256_add_epi16(Mul255x16(Low(s), a), Mul255x16(Low(d), ia));
    const __m256i high = _mm256_add_epi16(Mul255x16(High(s), a), Mul255x16(High(d), ia));
    Store8(dst, _mm256_or_si256(Join(low, high), mask), count);
}

KX2_AVX2 inline void AdditiveStep(uint32_t* dst, const uint32_t* src, int count, __m256i mask, bool skipClear) {
    const __m256i s = Load8(src, count);
    if (skipClear && AllAlpha(s, 0)) return;
    const __m256i a = AlphaPairs(s);
    const __m256i added = Join(Mul255x16(Low(s), a), Mul255x16(High(s), a));
    Store8(dst, _mm256_or_si256(_mm256_adds_epu8(added, Load8(dst, count)), mask), count);
}

KX2_AVX2 inline void ModulateStep(uint32_t* out, const uint32_t* src, int count, __m256i color, bool) {
    const __m256i s = Load8(src, count);
    Store8(out, Join(Mul255x16(Low(s), Low(color)), Mul255x16(High(s), High(color))), count);
}

KX2_AVX2 inline void CopyAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    if (!orMask) {
        std::memmove(dst, src, size_t(n) * 4);
        return;
    }
    EachStep8<CopyStep>(dst, src, n, _mm256_set1_epi32(int(orMask)), false);
}

KX2_AVX2 inline void AlphaBlendAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    EachStep8<AlphaBlendStep>(dst, src, n, _mm256_set1_epi32(int(orMask)), !orMask);
}

KX2_AVX2 inline void AdditiveAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    EachStep8<AdditiveStep>(dst, src, n, _mm256_set1_epi32(int(orMask)), !orMask);
}

KX2_AVX2 void ModulateAvx2(uint32_t* out, const uint32_t* src, int n, uint32_t color) {
    EachStep8<ModulateStep>(out, src, n, _mm256_set1_epi32(int(color)), false);
}

KX2_AVX2 inline __m128i Wrap4(__m128i i, __m128i size, __m128 inv) {
    __m128i q = _mm_cvttps_epi32(_mm_floor_ps(_mm_mul_ps(_mm_cvtepi32_ps(i), inv)));
    __m128i r = _mm_sub_epi32(i, _mm_mullo_epi32(q, size));
    r = _mm_add_epi32(r, _mm_and_si128(_mm_cmplt_epi32(r, _mm_setzero_si128()), size));
    return _mm_sub_epi32(r, _mm_andnot_si128(_mm_cmplt_epi32(r, size), size));
}

KX2_AVX2 inline __m128i Clamp4(__m128i i, __m128i max) {
    return _mm_min_epi32(_mm_max_epi32(i, _mm_setzero_si128()), max);
}

// (a * (256 - f) + b * f + 128) >> 8 in 16-bit lanes, with one product: the
// sum fits 16 bits, so it may wrap on the way.
KX2_AVX2 inline __m256i Lerp16(__m256i a, __m256i b, __m256i f) {
    const __m256i r = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), f));
    return _mm256_srli_epi16(_mm256_add_epi16(r, _mm256_set1_epi16(128)), 8);
}

// What the four pixels of a step do after filtering: alpha forced in 16-bit
// lanes, then every channel multiplied by a colour's.
struct Finish {
    __m256i alpha;
    __m256i color;
    bool modulate;
};

KX2_AVX2 inline Finish MakeFinish(const TexelRun& run) {
    return Finish{_mm256_cvtepu8_epi16(_mm_set1_epi32(int(run.orMask))),
                  _mm256_cvtepu8_epi16(_mm_set1_epi32(int(run.color))), run.color != 0xFFFFFFFFu};
}

// Four bilinear texels from their four neighbours, each vector one texel per
// pixel; the result in 16-bit lanes.
KX2_AVX2 inline __m256i Filter4(__m128i t00, __m128i t10, __m128i t01, __m128i t11, __m128i fx, __m128i fy,
                                const Finish& finish) {
    // Each weight into the four channels of its pixel.
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i wx = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(fx, spread));
    const __m256i wy = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(fy, spread));
    const __m256i top = Lerp16(_mm256_cvtepu8_epi16(t00), _mm256_cvtepu8_epi16(t10), wx);
    const __m256i bottom = Lerp16(_mm256_cvtepu8_epi16(t01), _mm256_cvtepu8_epi16(t11), wx);
    const __m256i px = _mm256_or_si256(Lerp16(top, bottom, wy), finish.alpha);
    return finish.modulate ? Mul255x16(px, finish.color) : px;
}

KX2_AVX2 inline __m128i Pack4(__m256i px) {
    return _mm_packus_epi16(_mm256_castsi256_si128(px), _mm256_extracti128_si256(px, 1));
}

KX2_AVX2 inline void Store4(uint32_t* out, __m128i v, int count) {
    if (count >= 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        return;
    }
    const __m128i lanes = _mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3));
    _mm_maskstore_epi32(reinterpret_cast<int*>(out), lanes, v);
}

// The pixels i of a run with 0 <= c + i * d < limit: [first, end).
void InsideRange(int64_t c, int64_t d, int64_t limit, int n, int& first, int& end) {
    int64_t lo = 0, hi = n;
    if (d == 0) {
        if (c < 0 || c >= limit) hi = 0;
    } else if (d > 0) {
        lo = c >= 0 ? 0 : -FloorDiv(c, d);
        hi = -FloorDiv(c - limit, d);
    } else {
        lo = c < limit ? 0 : FloorDiv(c - limit, -d) + 1;
        hi = c < 0 ? 0 : FloorDiv(c, -d) + 1;
    }
    first = int(std::clamp<int64_t>(std::max<int64_t>(lo, first), 0, n));
    end = int(std::clamp<int64_t>(std::min<int64_t>(hi, end), 0, n));
}

// The four neighbours of four pixels, each pair side by side on a row one
// 64-bit load: `upper` and `lower` hold the offsets of each pixel's left texel.
struct Neighbours {
    __m128i t00, t10, t01, t11;
};

KX2_AVX2 inline Neighbours LoadPairs(const uint32_t* base, __m128i upper, __m128i lower) {
    alignas(16) int o[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o[0]), upper);
    _mm_store_si128(reinterpret_cast<__m128i*>(o[1]), lower);
    auto pair = [&](int row, int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + o[row][k])); };
    Neighbours n;
    for (int row = 0; row < 2; ++row) {
        __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(row, 0), pair(row, 1)));
        __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(row, 2), pair(row, 3)));
        (row ? n.t01 : n.t00) = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        (row ? n.t11 : n.t10) = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return n;
}

// Pixels whose four texels all lie inside the texture, a multiple of four:
// no wrapping or clamping.
KX2_AVX2 void BilinearInside(const TexelRun& run, int64_t s, int64_t t, int n, uint32_t* out) {
    const PixelBuffer& tex = *run.texture;
    const Finish finish = MakeFinish(run);
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i ds4 = _mm_set1_epi32(int(run.ds * 4)), dt4 = _mm_set1_epi32(int(run.dt * 4));
    __m128i sv = _mm_add_epi32(_mm_set1_epi32(int(s)), _mm_mullo_epi32(steps, _mm_set1_epi32(int(run.ds))));
    __m128i tv = _mm_add_epi32(_mm_set1_epi32(int(t)), _mm_mullo_epi32(steps, _mm_set1_epi32(int(run.dt))));
    const __m128i c255 = _mm_set1_epi32(255), pitch = _mm_set1_epi32(tex.pitch);
    for (int i = 0; i < n; i += 4) {
        __m128i upper = _mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(tv, 16), pitch), _mm_srai_epi32(sv, 16));
        const Neighbours q = LoadPairs(tex.bits, upper, _mm_add_epi32(upper, pitch));
        __m128i fx = _mm_and_si128(_mm_srli_epi32(sv, 8), c255), fy = _mm_and_si128(_mm_srli_epi32(tv, 8), c255);
        Store4(out + i, Pack4(Filter4(q.t00, q.t10, q.t01, q.t11, fx, fy, finish)), 4);
        sv = _mm_add_epi32(sv, ds4);
        tv = _mm_add_epi32(tv, dt4);
    }
}

// Brings a texel's two neighbouring coordinates onto one axis of the texture;
// `pow2`: the size is a power of two, so wrapping is a mask.
KX2_AVX2 inline void Address4(__m128i& c0, __m128i& c1, bool wrap, bool pow2, __m128i size, __m128i max,
                              __m128 inv) {
    if (wrap && pow2) {
        c0 = _mm_and_si128(c0, max);
        c1 = _mm_and_si128(c1, max);
    } else if (wrap) {
        c0 = Wrap4(c0, size, inv);
        c1 = Wrap4(c1, size, inv);
    } else {
        c0 = Clamp4(c0, max);
        c1 = Clamp4(c1, max);
    }
}

// Any pixels: coordinates wrapped or clamped in vector registers, four at a time.
KX2_AVX2 void BilinearAddressed(const TexelRun& run, int64_t s, int64_t t, int n, uint32_t* out) {
    const PixelBuffer& tex = *run.texture;
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i ds4 = _mm_set1_epi32(int(run.ds * 4)), dt4 = _mm_set1_epi32(int(run.dt * 4));
    __m128i sv = _mm_add_epi32(_mm_set1_epi32(int(s)), _mm_mullo_epi32(steps, _mm_set1_epi32(int(run.ds))));
    __m128i tv = _mm_add_epi32(_mm_set1_epi32(int(t)), _mm_mullo_epi32(steps, _mm_set1_epi32(int(run.dt))));
    const __m128i one = _mm_set1_epi32(1), c255 = _mm_set1_epi32(255);
    const __m128i w = _mm_set1_epi32(tex.width), h = _mm_set1_epi32(tex.height);
    const __m128i wMax = _mm_set1_epi32(tex.width - 1), hMax = _mm_set1_epi32(tex.height - 1);
    const __m128i pitch = _mm_set1_epi32(tex.pitch);
    const __m128 invW = _mm_set1_ps(1.0f / float(tex.width)), invH = _mm_set1_ps(1.0f / float(tex.height));
    const Finish finish = MakeFinish(run);
    const bool powU = (tex.width & (tex.width - 1)) == 0, powV = (tex.height & (tex.height - 1)) == 0;
    const int* base = reinterpret_cast<const int*>(tex.bits);
    for (int i = 0; i < n; i += 4) {
        __m128i x0 = _mm_srai_epi32(sv, 16), y0 = _mm_srai_epi32(tv, 16);
        __m128i x1 = _mm_add_epi32(x0, one), y1 = _mm_add_epi32(y0, one);
        Address4(x0, x1, run.wrapU, powU, w, wMax, invW);
        Address4(y0, y1, run.wrapV, powV, h, hMax, invH);
        __m128i r0 = _mm_mullo_epi32(y0, pitch), r1 = _mm_mullo_epi32(y1, pitch);
        Neighbours q;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(x1, _mm_add_epi32(x0, one))) == 0xFFFF) {
            q = LoadPairs(tex.bits, _mm_add_epi32(r0, x0), _mm_add_epi32(r1, x0));
        } else {
            // Plain loads: gathers are slow on CPUs with the gather-sampling mitigation.
            alignas(16) int o[4][4];
            _mm_store_si128(reinterpret_cast<__m128i*>(o[0]), _mm_add_epi32(r0, x0));
            _mm_store_si128(reinterpret_cast<__m128i*>(o[1]), _mm_add_epi32(r0, x1));
            _mm_store_si128(reinterpret_cast<__m128i*>(o[2]), _mm_add_epi32(r1, x0));
            _mm_store_si128(reinterpret_cast<__m128i*>(o[3]), _mm_add_epi32(r1, x1));
            __m128i* texel[4] = {&q.t00, &q.t10, &q.t01, &q.t11};
            for (int k = 0; k < 4; ++k)
                *texel[k] = _mm_setr_epi32(base[o[k][0]], base[o[k][1]], base[o[k][2]], base[o[k][3]]);
        }
        __m128i fx = _mm_and_si128(_mm_srli_epi32(sv, 8), c255), fy = _mm_and_si128(_mm_srli_epi32(tv, 8), c255);
        Store4(out + i, Pack4(Filter4(q.t00, q.t10, q.t01, q.t11, fx, fy, finish)), n - i);
        sv = _mm_add_epi32(sv, ds4);
        tv = _mm_add_epi32(tv, dt4);
    }
}

// Four filtered pixels in 16-bit lanes onto four of the target, as the blend
// kernels do it.
KX2_AVX2 inline __m128i BlendFiltered4(__m256i src, __m128i dst, Rasterizer::Kernel kind, __m128i orMask) {
    if (kind == Rasterizer::Kernel::Copy) return _mm_or_si128(Pack4(src), orMask);
    const __m256i pick = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i a = _mm256_shuffle_epi8(src, pick);
    if (kind == Rasterizer::Kernel::Additive)
        return _mm_or_si128(_mm_adds_epu8(Pack4(Mul255x16(src, a)), dst), orMask);
    const __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    const __m256i out = _mm256_add_epi16(Mul255x16(src, a), Mul255x16(_mm256_cvtepu8_epi16(dst), ia));
    return _mm_or_si128(Pack4(out), orMask);
}

// The left texel of each pair in a texture with a border: wrapped inside it,
// or clamped to the border.
KX2_AVX2 inline __m128i BorderedAddress(__m128i c, bool wrap, bool pow2, __m128i size, __m128i max, __m128 inv) {
    if (wrap) return pow2 ? _mm_and_si128(c, max) : Wrap4(c, size, inv);
    return _mm_min_epi32(_mm_max_epi32(c, _mm_set1_epi32(-1)), max);
}

// What runs over a texture with a border share, set up once for many.
struct BorderedSampler {
    const uint32_t* texels;
    int64_t ds, dt;
    __m128i pitch, w, h, wMax, hMax, dsSteps, dtSteps, ds4, dt4;
    __m128 invW, invH;
    bool wrapU, wrapV, powU, powV;
    Finish finish;
};

KX2_AVX2 inline BorderedSampler MakeBorderedSampler(const TexelRun& run) {
    const PixelBuffer& tex = *run.texture;
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    BorderedSampler b;
    b.texels = run.bordered;
    b.ds = run.ds;
    b.dt = run.dt;
    b.pitch = _mm_set1_epi32(run.borderedPitch);
    b.w = _mm_set1_epi32(tex.width);
    b.h = _mm_set1_epi32(tex.height);
    b.wMax = _mm_set1_epi32(tex.width - 1);
    b.hMax = _mm_set1_epi32(tex.height - 1);
    b.dsSteps = _mm_mullo_epi32(steps, _mm_set1_epi32(int(run.ds)));
    b.dtSteps = _mm_mullo_epi32(steps, _mm_set1_epi32(int(run.dt)));
    b.ds4 = _mm_set1_epi32(int(run.ds * 4));
    b.dt4 = _mm_set1_epi32(int(run.dt * 4));
    b.wrapU = run.wrapU;
    b.wrapV = run.wrapV;
    b.powU = (tex.width & (tex.width - 1)) == 0;
    b.powV = (tex.height & (tex.height - 1)) == 0;
    b.invW = _mm_set1_ps(b.wrapU && !b.powU ? 1.0f / float(tex.width) : 0.0f);
    b.invH = _mm_set1_ps(b.wrapV && !b.powV ? 1.0f / float(tex.height) : 0.0f);
    b.finish = MakeFinish(run);
    return b;
}

// Four pixels of a texture with a border, from coordinates in lanes: a
// texel's neighbours are always the next ones in memory, so each pair is one
// load whatever the addressing. kBlend: the kernel that blends the texels onto
// `out` (Generic: they are stored as they are); `count`: the pixels of `out`
// left. Only a run's last step is masked: a masked store that a later load
// overlaps (the next sprite's) holds that load up.
template <Rasterizer::Kernel kBlend>
KX2_AVX2 inline void BorderedStep(const BorderedSampler& b, const Finish& finish, __m128i sv, __m128i tv,
                                  uint32_t* out, int count, __m128i orMask) {
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i x0 = BorderedAddress(_mm_srai_epi32(sv, 16), b.wrapU, b.powU, b.w, b.wMax, b.invW);
    const __m128i y0 = BorderedAddress(_mm_srai_epi32(tv, 16), b.wrapV, b.powV, b.h, b.hMax, b.invH);
    const __m128i upper = _mm_add_epi32(_mm_mullo_epi32(y0, b.pitch), x0);
    const Neighbours q = LoadPairs(b.texels, upper, _mm_add_epi32(upper, b.pitch));
    __m128i fx = _mm_and_si128(_mm_srli_epi32(sv, 8), c255), fy = _mm_and_si128(_mm_srli_epi32(tv, 8), c255);
    const __m256i px = Filter4(q.t00, q.t10, q.t01, q.t11, fx, fy, finish);
    if (count >= 4) {
        __m128i* to = reinterpret_cast<__m128i*>(out);
        if (kBlend == Rasterizer::Kernel::Generic)
            _mm_storeu_si128(to, Pack4(px));
        else
            _mm_storeu_si128(to, BlendFiltered4(px, _mm_loadu_si128(to), kBlend, orMask));
        return;
    }
    const __m128i lanes = _mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3));
    int* to = reinterpret_cast<int*>(out);
    if (kBlend == Rasterizer::Kernel::Generic)
        _mm_maskstore_epi32(to, lanes, Pack4(px));
    else
        _mm_maskstore_epi32(to, lanes, BlendFiltered4(px, _mm_maskload_epi32(to, lanes), kBlend, orMask));
}

// `n` pixels from (s, t), rounded to the weights' steps; where `split` < n,
// the pixels from `split` on from (sb, tb), each lane of the step where the
// two meet from its own.
template <Rasterizer::Kernel kBlend, bool kModulate>
KX2_AVX2 void BorderedRun(const BorderedSampler& b, int64_t s, int64_t t, int n, uint32_t* out, __m128i orMask,
                          int split, int64_t sb, int64_t tb) {
    Finish finish = b.finish;
    finish.modulate = kModulate;
    __m128i sv = _mm_add_epi32(_mm_set1_epi32(int(s)), b.dsSteps);
    __m128i tv = _mm_add_epi32(_mm_set1_epi32(int(t)), b.dtSteps);
    const int firstSteps = split >= n ? n : split / 4 * 4;
    int i = 0;
    for (; i < firstSteps; i += 4) {
        BorderedStep<kBlend>(b, finish, sv, tv, out + i, n - i, orMask);
        sv = _mm_add_epi32(sv, b.ds4);
        tv = _mm_add_epi32(tv, b.dt4);
    }
    if (i >= n) return;
    // The second part's coordinates at pixel i.
    __m128i svb = _mm_add_epi32(_mm_set1_epi32(int(sb + (i - split) * b.ds)), b.dsSteps);
    __m128i tvb = _mm_add_epi32(_mm_set1_epi32(int(tb + (i - split) * b.dt)), b.dtSteps);
    if (i < split) {
        const __m128i first = _mm_cmpgt_epi32(_mm_set1_epi32(split - i), _mm_setr_epi32(0, 1, 2, 3));
        BorderedStep<kBlend>(b, finish, _mm_blendv_epi8(svb, sv, first), _mm_blendv_epi8(tvb, tv, first), out + i,
                             n - i, orMask);
        i += 4;
        svb = _mm_add_epi32(svb, b.ds4);
        tvb = _mm_add_epi32(tvb, b.dt4);
    }
    for (; i < n; i += 4) {
        BorderedStep<kBlend>(b, finish, svb, tvb, out + i, n - i, orMask);
        svb = _mm_add_epi32(svb, b.ds4);
        tvb = _mm_add_epi32(tvb, b.dt4);
    }
}

template <Rasterizer::Kernel kBlend>
KX2_AVX2 inline void BorderedRun(const BorderedSampler& b, int64_t s, int64_t t, int n, uint32_t* out, __m128i orMask,
                                 int split = 0, int64_t sb = 0, int64_t tb = 0) {
    if (split <= 0) split = n;
    if (b.finish.modulate)
        BorderedRun<kBlend, true>(b, s, t, n, out, orMask, split, sb, tb);
    else
        BorderedRun<kBlend, false>(b, s, t, n, out, orMask, split, sb, tb);
}

// A wrapped coordinate moved by whole texture sizes into [-1, size - 1) texels,
// so that a run starting on the last texel column goes on inside; no division
// when it is near.
inline int64_t WrapCoordinate(int64_t c, int64_t span) {
    constexpr int64_t texel = 1 << 16;
    if (c >= -texel && c < span - texel) return c;
    if (c < -texel && c >= -texel - span) return c + span;
    if (c >= span - texel && c < 2 * span - texel) return c - span;
    return c - FloorDiv(c + texel, span) * span;
}

// Vector lanes hold 32 bits: runs that leave that range take the scalar path.
inline bool FitsLanes(int64_t start, int64_t step, int count) {
    constexpr int64_t limit = int64_t(1) << 30;
    const int64_t end = start + step * (count + 4);
    return start > -limit && start < limit && end > -limit && end < limit;
}

// Any run: texels addressed where they leave the texture.
KX2_AVX2 void BilinearAnyAvx2(const TexelRun& run, int n, uint32_t* out) {
    const PixelBuffer& tex = *run.texture;
    const int64_t spanU = int64_t(tex.width) << 16, spanV = int64_t(tex.height) << 16;
    const int64_t limitU = spanU - (1 << 16), limitV = spanV - (1 << 16);
    // Coordinates are linear along a run: both ends inside means all inside.
    auto inside = [](int64_t c, int64_t d, int64_t lim, int count) {
        const int64_t last = c + d * (count - 1);
        return c >= 0 && c < lim && last >= 0 && last < lim;
    };
    // A run of a repeated texture may cross the edge several times: one stretch
    // inside at a time, what lies between addressed texel by texel.
    int done = 0;
    while (done < n) {
        const int count = n - done;
        int64_t s = run.s16 + run.ds * done, t = run.t16 + run.dt * done;
        if (run.wrapU) s = WrapCoordinate(s, spanU);
        if (run.wrapV) t = WrapCoordinate(t, spanV);
        if (!FitsLanes(s, run.ds, count) || !FitsLanes(t, run.dt, count)) {
            TexelRun rest = run;
            rest.s16 = s;
            rest.t16 = t;
            BilinearScalar(rest, count, out + done);
            return;
        }
        // Weights round to the nearest 1/256.
        s += 128;
        t += 128;
        if (run.bordered) {
            BorderedRun<Rasterizer::Kernel::Generic>(MakeBorderedSampler(run), s, t, count, out + done,
                                                     _mm_setzero_si128());
            return;
        }
        int first = 0, end = count;
        if (!inside(s, run.ds, limitU, count) || !inside(t, run.dt, limitV, count)) {
            // Short runs are not worth the divisions that find the inside part.
            if (count < 32) {
                BilinearAddressed(run, s, t, count, out + done);
                return;
            }
            InsideRange(s, run.ds, limitU, count, first, end);
            InsideRange(t, run.dt, limitV, count, first, end);
        }
        // Whole steps of four only: the lanes past the end must not load.
        end = first + std::max(0, end - first) / 4 * 4;
        if (first >= end) {
            BilinearAddressed(run, s, t, count, out + done);
            return;
        }
        if (first > 0) BilinearAddressed(run, s, t, first, out + done);
        BilinearInside(run, s + first * run.ds, t + first * run.dt, end - first, out + done + first);
        done += end;
    }
}

// Eight filtered pixels, their low and high channels in 16-bit lanes (as Low
// and High split them), onto `dst` as the blend kernels do it.
template <Rasterizer::Kernel kBlend>
KX2_AVX2 inline __m256i BlendHalves(__m256i low, __m256i high, const uint32_t* dst, int count, __m256i orMask) {
    if (kBlend == Rasterizer::Kernel::Generic) return Join(low, high);
    if (kBlend == Rasterizer::Kernel::Copy) return _mm256_or_si256(Join(low, high), orMask);
    // Alpha, the upper lane of each high half, into both lanes.
    const __m256i pick = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,  //
                                          2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
    const __m256i a = _mm256_shuffle_epi8(high, pick);
    const __m256i d = Load8(dst, count);
    if (kBlend == Rasterizer::Kernel::Additive)
        return _mm256_or_si256(_mm256_adds_epu8(Join(Mul255x16(low, a), Mul255x16(high, a)), d), orMask);
    const __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    low = _mm256_add_epi16(Mul255x16(low, a), Mul255x16(Low(d), ia));
    high = _mm256_add_epi16(Mul255x16(high, a), Mul255x16(High(d), ia));
    return _mm256_or_si256(Join(low, high), orMask);
}

// Runs of a texture drawn without rotation keep to one pair of texel rows. When
// they step forwards by at most 6/7 texel, the texels of eight pixels lie among
// eight of a row: one load and a permute gather them.
inline bool Unrotated(const TexelRun& run) {
    const int width = run.texture->width;
    return run.dt == 0 && run.ds > 0 && run.ds * 7 <= 6 * 65536 && width >= 8 && width < (1 << 15) - 8;
}

// What the unrotated runs of a batch share.
struct RowSampler {
    int width;
    int64_t ds;
    __m256i dsSteps, ds8;
    __m256i alpha;  // forced, in the high halves
    __m256i colorLow, colorHigh;
    bool modulate;
};

KX2_AVX2 inline RowSampler MakeRowSampler(const TexelRun& run) {
    RowSampler r;
    r.width = run.texture->width;
    r.ds = run.ds;
    r.dsSteps = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int(run.ds)));
    r.ds8 = _mm256_set1_epi32(int(run.ds * 8));
    r.alpha = _mm256_set1_epi32(int(run.orMask >> 8));
    const __m256i color = _mm256_set1_epi32(int(run.color));
    r.colorLow = Low(color);
    r.colorHigh = High(color);
    r.modulate = run.color != 0xFFFFFFFFu;
    return r;
}

// `n` pixels whose texels all lie inside the texture along u, on the texel
// rows `upper` and `lower`; `s` rounded to the weights' steps.
template <Rasterizer::Kernel kBlend, bool kModulate>
KX2_AVX2 void RowRun(const RowSampler& r, const uint32_t* upper, const uint32_t* lower, __m256i fy, int64_t s, int n,
                     uint32_t* out, __m256i orMask) {
    __m256i sv = _mm256_add_epi32(_mm256_set1_epi32(int(s)), r.dsSteps);
    const __m256i one = _mm256_set1_epi32(1), c255 = _mm256_set1_epi32(255);
    for (int i = 0; i < n; i += 8, s += r.ds * 8) {
        // The eight texels from the first pixel's on, or the row's last eight.
        const int base = std::min(int(s >> 16), r.width - 8);
        const __m256i x0 = _mm256_sub_epi32(_mm256_srai_epi32(sv, 16), _mm256_set1_epi32(base));
        const __m256i x1 = _mm256_add_epi32(x0, one);
        const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + base));
        const __m256i down = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + base));
        const __m256i t00 = _mm256_permutevar8x32_epi32(up, x0), t10 = _mm256_permutevar8x32_epi32(up, x1);
        const __m256i t01 = _mm256_permutevar8x32_epi32(down, x0), t11 = _mm256_permutevar8x32_epi32(down, x1);
        __m256i fx = _mm256_and_si256(_mm256_srli_epi32(sv, 8), c255);
        fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
        __m256i low = Lerp16(Lerp16(Low(t00), Low(t10), fx), Lerp16(Low(t01), Low(t11), fx), fy);
        __m256i high = Lerp16(Lerp16(High(t00), High(t10), fx), Lerp16(High(t01), High(t11), fx), fy);
        high = _mm256_or_si256(high, r.alpha);
        if (kModulate) {
            low = Mul255x16(low, r.colorLow);
            high = Mul255x16(high, r.colorHigh);
        }
        const int count = n - i;
        Store8(out + i, BlendHalves<kBlend>(low, high, out + i, count, orMask), count);
        sv = _mm256_add_epi32(sv, r.ds8);
    }
}

// Pixels [at, at + count) of a span.
inline TexelSpan Part(const TexelSpan& span, const TexelRun& run, int at, int count) {
    return TexelSpan{span.dst + at, count, span.s16 + run.ds * at, span.t16 + run.dt * at};
}

// A coordinate of a span moved as BilinearAnyAvx2 moves it; false when the
// span leaves what vector lanes hold.
inline bool LaneCoordinate(int64_t& c, int64_t step, int n, bool wrap, int size) {
    // A power-of-two size wraps by a mask, which the lanes' own wrapping at
    // 32 bits leaves intact.
    if (wrap && (size & (size - 1)) == 0) return true;
    if (wrap) c = WrapCoordinate(c, int64_t(size) << 16);
    return FitsLanes(c, step, n);
}

// Any span, each texel pair addressed; `b`, the sampler of the bordered copy
// where there is one. Generic: the texels are stored as they are.
template <Rasterizer::Kernel kBlend>
KX2_AVX2 void AnySpan(const TexelRun& run, const BorderedSampler* b, const TexelSpan& span, uint32_t orMask) {
    if (kBlend == Rasterizer::Kernel::Generic) {
        TexelRun part = run;
        part.s16 = span.s16;
        part.t16 = span.t16;
        BilinearAnyAvx2(part, span.n, span.dst);
        return;
    }
    const PixelBuffer& tex = *run.texture;
    TexelSpan parts[2];
    const int count = SpanParts(span, parts);
    bool lanes = b != nullptr;
    for (int k = 0; k < count && lanes; ++k)
        lanes = LaneCoordinate(parts[k].s16, run.ds, parts[k].n, run.wrapU, tex.width) &&
                LaneCoordinate(parts[k].t16, run.dt, parts[k].n, run.wrapV, tex.height);
    if (!lanes) {
        FilterThenBlend<BilinearAnyAvx2, CopyAvx2, AlphaBlendAvx2, AdditiveAvx2>(run, &span, 1, kBlend, orMask);
        return;
    }
    const TexelSpan& second = parts[count - 1];
    BorderedRun<kBlend>(*b, parts[0].s16 + 128, parts[0].t16 + 128, span.n, span.dst, _mm_set1_epi32(int(orMask)),
                        span.split, second.s16 + 128, second.t16 + 128);
}

// An unrotated span: what lies inside the texture along u row by row, the
// rest (the texture's edges) addressed.
template <Rasterizer::Kernel kBlend>
KX2_AVX2 void UnrotatedSpan(const TexelRun& run, const RowSampler& r, const BorderedSampler* b, const TexelSpan& span,
                            uint32_t orMask) {
    const PixelBuffer& tex = *run.texture;
    const int64_t t = span.t16 + 128;
    const uint32_t* upper = tex.bits + int64_t(AddressIndex(t >> 16, tex.height, run.wrapV)) * tex.pitch;
    const uint32_t* lower = tex.bits + int64_t(AddressIndex((t >> 16) + 1, tex.height, run.wrapV)) * tex.pitch;
    const __m256i fy = _mm256_set1_epi16(int16_t((t >> 8) & 255)), mask = _mm256_set1_epi32(int(orMask));
    const int64_t spanU = int64_t(tex.width) << 16;
    int done = 0;
    while (done < span.n) {
        const int count = span.n - done;
        int64_t s = span.s16 + run.ds * done;
        if (run.wrapU) s = WrapCoordinate(s, spanU);
        s += 128;
        int first = 0, end = count;
        InsideRange(s, run.ds, spanU - (1 << 16), count, first, end);
        if (first >= end) first = end = count;
        if (first > 0) AnySpan<kBlend>(run, b, Part(span, run, done, first), orMask);
        if (first < end) {
            uint32_t* to = span.dst + done + first;
            if (r.modulate)
                RowRun<kBlend, true>(r, upper, lower, fy, s + first * run.ds, end - first, to, mask);
            else
                RowRun<kBlend, false>(r, upper, lower, fy, s + first * run.ds, end - first, to, mask);
        }
        done += end;
    }
}

KX2_AVX2 void BilinearAvx2(const TexelRun& run, int n, uint32_t* out) {
    if (!Unrotated(run)) {
        BilinearAnyAvx2(run, n, out);
        return;
    }
    UnrotatedSpan<Rasterizer::Kernel::Generic>(run, MakeRowSampler(run), nullptr, TexelSpan{out, n, run.s16, run.t16},
                                               0);
}

template <Rasterizer::Kernel kBlend>
KX2_AVX2 void SpansAvx2(const TexelRun& run, const TexelSpan* spans, int count, uint32_t orMask) {
    const BorderedSampler bordered = run.bordered ? MakeBorderedSampler(run) : BorderedSampler{};
    const BorderedSampler* b = run.bordered ? &bordered : nullptr;
    if (Unrotated(run)) {
        const RowSampler r = MakeRowSampler(run);
        for (int k = 0; k < count; ++k) {
            TexelSpan parts[2];
            for (int p = 0, n = SpanParts(spans[k], parts); p < n; ++p) UnrotatedSpan<kBlend>(run, r, b, parts[p], orMask);
        }
        return;
    }
    for (int k = 0; k < count; ++k) AnySpan<kBlend>(run, b, spans[k], orMask);
}

KX2_AVX2 void BilinearBlendAvx2(const TexelRun& run, const TexelSpan* spans, int count, Rasterizer::Kernel kind,
                                uint32_t orMask) {
    switch (kind) {
    case Rasterizer::Kernel::Copy: SpansAvx2<Rasterizer::Kernel::Copy>(run, spans, count, orMask); break;
    case Rasterizer::Kernel::AlphaBlend: SpansAvx2<Rasterizer::Kernel::AlphaBlend>(run, spans, count, orMask); break;
    default: SpansAvx2<Rasterizer::Kernel::Additive>(run, spans, count, orMask); break;
    }
}

// Each row's call inlined: short rows of sprites pay for no call or set-up.
template <BlendKernel Blend>
KX2_AVX2 void EachRowAvx2(uint32_t* dst, int64_t dstPitch, const uint32_t* src, int64_t srcPitch, int n, int rows,
                          uint32_t orMask) {
    for (int r = 0; r < rows; ++r) Blend(dst + r * dstPitch, src + r * srcPitch, n, orMask);
}

KX2_AVX2 void BlendRowsAvx2(Rasterizer::Kernel kind, uint32_t* dst, int64_t dstPitch, const uint32_t* src,
                            int64_t srcPitch, int n, int rows, uint32_t orMask) {
    switch (kind) {
    case Rasterizer::Kernel::Copy: EachRowAvx2<CopyAvx2>(dst, dstPitch, src, srcPitch, n, rows, orMask); break;
    case Rasterizer::Kernel::AlphaBlend: EachRowAvx2<AlphaBlendAvx2>(dst, dstPitch, src, srcPitch, n, rows, orMask); break;
    default: EachRowAvx2<AdditiveAvx2>(dst, dstPitch, src, srcPitch, n, rows, orMask); break;
    }
}

}  // namespace

const Kernels& Avx2Kernels() {
    static const Kernels kAvx2 = {CopyAvx2,     AlphaBlendAvx2, AdditiveAvx2,     BlendRowsAvx2,
                                  ModulateAvx2, BilinearAvx2,   BilinearBlendAvx2};
    return kAvx2;
}

}  // namespace D3D9Layer

#endif
