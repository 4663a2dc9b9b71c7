#include "platform/d3d9/Rasterizer.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace D3D9Layer {

namespace {

constexpr int kChunk = 256;
constexpr float kGuard = 1 << 20;     // snapped coordinates stay well inside int64 products
constexpr float kClipBox = 1 << 16;   // what lies beyond the guard is cut to this box first

enum Blend { ZERO = 1, ONE, SRCCOLOR, INVSRCCOLOR, SRCALPHA, INVSRCALPHA, DESTALPHA, INVDESTALPHA,
             DESTCOLOR, INVDESTCOLOR, SRCALPHASAT, BOTHSRCALPHA, BOTHINVSRCALPHA };
enum BlendOp { OP_ADD = 1, OP_SUBTRACT, OP_REVSUBTRACT, OP_MIN, OP_MAX };

int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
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

// 16-bit lanes: round(a * b / 255) for a, b <= 255.
inline __m128i Mul255x8(__m128i a, __m128i b) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

inline __m128i BroadcastAlpha(__m128i px16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

void CopySpan(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    if (!orMask) {
        std::memcpy(dst, src, size_t(n) * 4);
        return;
    }
    for (int i = 0; i < n; ++i) dst[i] = src[i] | orMask;
}

void AlphaBlendSpan(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i mask = _mm_set1_epi32(int(orMask));
    const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i alphas = _mm_and_si128(s, alphaBits);
        int transparent = _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero));
        if (transparent == 0xFFFF) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBits)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, mask));
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
        __m128i alo = BroadcastAlpha(slo), ahi = BroadcastAlpha(shi);
        __m128i rlo = _mm_add_epi16(Mul255x8(slo, alo), Mul255x8(dlo, _mm_sub_epi16(c255, alo)));
        __m128i rhi = _mm_add_epi16(Mul255x8(shi, ahi), Mul255x8(dhi, _mm_sub_epi16(c255, ahi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(rlo, rhi), mask));
    }
    for (; i < n; ++i) {
        uint32_t s = src[i], d = dst[i], a = s >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= (Mul255((s >> shift) & 255, a) + Mul255((d >> shift) & 255, 255 - a)) << shift;
        dst[i] = out | orMask;
    }
}

void AdditiveSpan(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi32(int(orMask));
    const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaBits), zero)) == 0xFFFF) continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
        __m128i rlo = _mm_add_epi16(Mul255x8(slo, BroadcastAlpha(slo)), dlo);
        __m128i rhi = _mm_add_epi16(Mul255x8(shi, BroadcastAlpha(shi)), dhi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(rlo, rhi), mask));
    }
    for (; i < n; ++i) {
        uint32_t s = src[i], d = dst[i], a = s >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= std::min(255u, Mul255((s >> shift) & 255, a) + ((d >> shift) & 255)) << shift;
        dst[i] = out | orMask;
    }
}

// Every channel of `src` times the matching channel of `color`.
void ModulateSpan(uint32_t* out, const uint32_t* src, int n, uint32_t color) {
    const __m128i zero = _mm_setzero_si128();
    __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i lo = Mul255x8(_mm_unpacklo_epi8(s, zero), c);
        __m128i hi = Mul255x8(_mm_unpackhi_epi8(s, zero), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) {
        uint32_t s = src[i], r = 0;
        for (int shift = 0; shift < 32; shift += 8)
            r |= Mul255((s >> shift) & 255, (color >> shift) & 255) << shift;
        out[i] = r;
    }
}

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) {
    // Two channels at once in the 0x00FF00FF lanes; f in 0..256.
    uint32_t rb = ((a & 0x00FF00FF) * (256 - f) + (b & 0x00FF00FF) * f + 0x00800080) >> 8;
    uint32_t ag = (((a >> 8) & 0x00FF00FF) * (256 - f) + ((b >> 8) & 0x00FF00FF) * f + 0x00800080) >> 8;
    return (rb & 0x00FF00FF) | ((ag & 0x00FF00FF) << 8);
}

inline int WrapIndex(int64_t i, int n) {
    int64_t r = i % n;
    return int(r < 0 ? r + n : r);
}

inline int ClampIndex(int64_t i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : int(i)); }

inline int AddressIndex(int64_t i, int n, bool wrap) { return wrap ? WrapIndex(i, n) : ClampIndex(i, n); }

// A texel's coordinate on one axis and its next neighbour's, inside the texture.
inline void AddressPair(int64_t i, int n, bool wrap, int& c0, int& c1) {
    if (uint64_t(i) < uint64_t(n - 1)) {
        c0 = int(i);
        c1 = c0 + 1;
        return;
    }
    c0 = AddressIndex(i, n, wrap);
    c1 = AddressIndex(i + 1, n, wrap);
}

struct Sampler {
    const PixelBuffer* tex;
    bool wrapU, wrapV;
    uint32_t orMask;

    int U(int64_t i) const { return AddressIndex(i, tex->width, wrapU); }
    int V(int64_t i) const { return AddressIndex(i, tex->height, wrapV); }
    const uint32_t* Row(int y) const { return tex->bits + int64_t(y) * tex->pitch; }

    // s16, t16: texel-space coordinates (texel centres on integers) in 1/65536.
    uint32_t Point(int64_t s16, int64_t t16) const {
        return Row(V((t16 + 32768) >> 16))[U((s16 + 32768) >> 16)] | orMask;
    }
    uint32_t Linear(int64_t s16, int64_t t16) const {
        int64_t s = s16 + 128, t = t16 + 128;
        int64_t i0 = s >> 16, j0 = t >> 16;
        uint32_t fx = uint32_t((s >> 8) & 255), fy = uint32_t((t >> 8) & 255);
        int x0, x1, y0, y1;
        AddressPair(i0, tex->width, wrapU, x0, x1);
        AddressPair(j0, tex->height, wrapV, y0, y1);
        const uint32_t* r0 = Row(y0);
        const uint32_t* r1 = Row(y1);
        uint32_t top = Lerp8(r0[x0], r0[x1], fx);
        uint32_t bottom = Lerp8(r1[x0], r1[x1], fx);
        return Lerp8(top, bottom, fy) | orMask;
    }
};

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


#define KX2_AVX2 __attribute__((target("avx2")))

KX2_AVX2 inline __m256i Mul255x16(__m256i a, __m256i b) {
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Lanes below `count` (1..8) set: loads and stores of a span's last pixels.
KX2_AVX2 inline __m256i TailMask(int count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

KX2_AVX2 inline __m256i Load8(const uint32_t* p, int count, __m256i tail) {
    return count >= 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                      : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), tail);
}

KX2_AVX2 inline void Store8(uint32_t* p, __m256i v, int count, __m256i tail) {
    if (count >= 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), tail, v);
}

KX2_AVX2 inline __m256i BroadcastAlpha16(__m256i px16) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// Eight pixels per step; the unpack and pack work per 128-bit lane, so pixel order holds.
KX2_AVX2 void AlphaBlendSpanAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i mask = _mm256_set1_epi32(int(orMask));
    const __m256i alphaBits = _mm256_set1_epi32(int(0xFF000000u));
    for (int i = 0; i < n; i += 8) {
        const int count = n - i;
        const __m256i tail = TailMask(count);
        __m256i s = Load8(src + i, count, tail);
        __m256i alphas = _mm256_and_si256(s, alphaBits);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero)) == -1) continue;
        __m256i d = Load8(dst + i, count, tail);
        __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
        __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
        __m256i alo = BroadcastAlpha16(slo), ahi = BroadcastAlpha16(shi);
        __m256i rlo = _mm256_add_epi16(Mul255x16(slo, alo), Mul255x16(dlo, _mm256_sub_epi16(c255, alo)));
        __m256i rhi = _mm256_add_epi16(Mul255x16(shi, ahi), Mul255x16(dhi, _mm256_sub_epi16(c255, ahi)));
        Store8(dst + i, _mm256_or_si256(_mm256_packus_epi16(rlo, rhi), mask), count, tail);
    }
}

KX2_AVX2 void AdditiveSpanAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i mask = _mm256_set1_epi32(int(orMask));
    const __m256i alphaBits = _mm256_set1_epi32(int(0xFF000000u));
    for (int i = 0; i < n; i += 8) {
        const int count = n - i;
        const __m256i tail = TailMask(count);
        __m256i s = Load8(src + i, count, tail);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaBits), zero)) == -1) continue;
        __m256i d = Load8(dst + i, count, tail);
        __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
        __m256i rlo = _mm256_add_epi16(Mul255x16(slo, BroadcastAlpha16(slo)), _mm256_unpacklo_epi8(d, zero));
        __m256i rhi = _mm256_add_epi16(Mul255x16(shi, BroadcastAlpha16(shi)), _mm256_unpackhi_epi8(d, zero));
        Store8(dst + i, _mm256_or_si256(_mm256_packus_epi16(rlo, rhi), mask), count, tail);
    }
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

// (a * (256 - f) + b * f + 128) >> 8 in 16-bit lanes.
KX2_AVX2 inline __m256i Lerp16(__m256i a, __m256i b, __m256i f) {
    __m256i r = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(_mm256_set1_epi16(256), f)),
                                 _mm256_mullo_epi16(b, f));
    return _mm256_srli_epi16(_mm256_add_epi16(r, _mm256_set1_epi16(128)), 8);
}

// Bilinear texels for a run, four pixels per step: coordinates, wrap or clamp,
// gathers and the two lerps all in vector registers. Same rounding as Lerp8.
// Gives false when the run's coordinates do not fit 32 bits; the caller then
// takes the scalar path.
KX2_AVX2 bool BilinearRunAvx2(const PixelBuffer& tex, bool wrapU, bool wrapV, int64_t s16, int64_t t16, int64_t ds,
                              int64_t dt, int n, uint32_t orMask, uint32_t* out) {
    const int64_t spanW = int64_t(tex.width) << 16, spanH = int64_t(tex.height) << 16;
    if (wrapU && (s16 < 0 || s16 >= spanW)) s16 -= FloorDiv(s16, spanW) * spanW;
    if (wrapV && (t16 < 0 || t16 >= spanH)) t16 -= FloorDiv(t16, spanH) * spanH;
    const int64_t limit = int64_t(1) << 30;
    auto fits = [&](int64_t start, int64_t step) {
        int64_t end = start + step * (n + 4);
        return start > -limit && start < limit && end > -limit && end < limit;
    };
    if (!fits(s16, ds) || !fits(t16, dt)) return false;

    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i ds4 = _mm_set1_epi32(int(ds * 4)), dt4 = _mm_set1_epi32(int(dt * 4));
    __m128i s = _mm_add_epi32(_mm_set1_epi32(int(s16 + 128)), _mm_mullo_epi32(steps, _mm_set1_epi32(int(ds))));
    __m128i t = _mm_add_epi32(_mm_set1_epi32(int(t16 + 128)), _mm_mullo_epi32(steps, _mm_set1_epi32(int(dt))));
    const __m128i one = _mm_set1_epi32(1), c255 = _mm_set1_epi32(255);
    const __m128i w = _mm_set1_epi32(tex.width), h = _mm_set1_epi32(tex.height);
    const __m128i wMax = _mm_set1_epi32(tex.width - 1), hMax = _mm_set1_epi32(tex.height - 1);
    const __m128i pitch = _mm_set1_epi32(tex.pitch);
    const __m128 invW = _mm_set1_ps(1.0f / float(tex.width)), invH = _mm_set1_ps(1.0f / float(tex.height));
    const __m128i spread = _mm_set1_epi32(0x01010101);
    const __m128i mask = _mm_set1_epi32(int(orMask));
    const bool powU = (tex.width & (tex.width - 1)) == 0, powV = (tex.height & (tex.height - 1)) == 0;
    const int* base = reinterpret_cast<const int*>(tex.bits);
    for (int i = 0; i < n; i += 4) {
        __m128i x0 = _mm_srai_epi32(s, 16), y0 = _mm_srai_epi32(t, 16);
        __m128i x1 = _mm_add_epi32(x0, one), y1 = _mm_add_epi32(y0, one);
        __m128i fx = _mm_and_si128(_mm_srli_epi32(s, 8), c255), fy = _mm_and_si128(_mm_srli_epi32(t, 8), c255);
        Address4(x0, x1, wrapU, powU, w, wMax, invW);
        Address4(y0, y1, wrapV, powV, h, hMax, invH);
        __m128i r0 = _mm_mullo_epi32(y0, pitch), r1 = _mm_mullo_epi32(y1, pitch);
        // Plain loads: gathers are slow on CPUs with the gather-sampling mitigation.
        alignas(16) int o[4][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(o[0]), _mm_add_epi32(r0, x0));
        _mm_store_si128(reinterpret_cast<__m128i*>(o[1]), _mm_add_epi32(r0, x1));
        _mm_store_si128(reinterpret_cast<__m128i*>(o[2]), _mm_add_epi32(r1, x0));
        _mm_store_si128(reinterpret_cast<__m128i*>(o[3]), _mm_add_epi32(r1, x1));
        __m256i texel[4];
        for (int k = 0; k < 4; ++k)
            texel[k] = _mm256_cvtepu8_epi16(_mm_setr_epi32(base[o[k][0]], base[o[k][1]], base[o[k][2]], base[o[k][3]]));
        const __m256i t00 = texel[0], t10 = texel[1], t01 = texel[2], t11 = texel[3];
        __m256i wx = _mm256_cvtepu8_epi16(_mm_mullo_epi32(fx, spread));
        __m256i wy = _mm256_cvtepu8_epi16(_mm_mullo_epi32(fy, spread));
        __m256i top = Lerp16(t00, t10, wx), bottom = Lerp16(t01, t11, wx);
        __m256i px = Lerp16(top, bottom, wy);
        __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(px), _mm256_extracti128_si256(px, 1));
        packed = _mm_or_si128(packed, mask);
        if (n - i >= 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
        } else {
            alignas(16) uint32_t last[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), packed);
            std::copy(last, last + (n - i), out + i);
        }
        s = _mm_add_epi32(s, ds4);
        t = _mm_add_epi32(t, dt4);
    }
    return true;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

struct Rasterizer::Setup {
    double x0, y0;
    bool flat;
    uint32_t flatColor;
    double c[4], dcdx[4], dcdy[4];  // a, r, g, b in 0..255
    double s, dsdx, dsdy, t, dtdx, dtdy;
    bool linear;
    bool oneToOne;
    int64_t sOff, tOff;
    Source colorSource, alphaSource;
};

void Rasterizer::SetState(const RasterState& state) {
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
}

void Rasterizer::Blend(uint32_t* dst, const uint32_t* src, int n) const {
    uint32_t orMask = m_State.target.hasAlpha ? 0 : 0xFF000000u;
    switch (m_Kernel) {
    case Kernel::Copy: CopySpan(dst, src, n, orMask); break;
    case Kernel::AlphaBlend:
        kHasAvx2 ? AlphaBlendSpanAvx2(dst, src, n, orMask) : AlphaBlendSpan(dst, src, n, orMask);
        break;
    case Kernel::Additive:
        kHasAvx2 ? AdditiveSpanAvx2(dst, src, n, orMask) : AdditiveSpan(dst, src, n, orMask);
        break;
    case Kernel::Generic:
        for (int i = 0; i < n; ++i) dst[i] = BlendGeneric(src[i], dst[i] | orMask, m_State) | orMask;
        break;
    }
}

void Rasterizer::Triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    const RasterVertex v[3] = {a, b, c};
    for (const RasterVertex& p : v)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    bool inside = true;
    for (const RasterVertex& p : v)
        inside = inside && std::fabs(p.x) < kGuard && std::fabs(p.y) < kGuard;
    if (inside)
        DrawSnapped(v);
    else
        ClipAndDraw(v);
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

void Rasterizer::ClipAndDraw(const RasterVertex* in) {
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
        DrawSnapped(tri);
    }
}

void Rasterizer::DrawSnapped(const RasterVertex* in) {
    const RasterState& st = m_State;
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = std::llround(double(in[i].x) * 256.0);
        Y[i] = std::llround(double(in[i].y) * 256.0);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return;
    // Positive area is clockwise on the screen (y grows downwards).
    if ((st.cullMode == 3 && area < 0) || (st.cullMode == 2 && area > 0)) return;
    int order[3] = {0, 1, 2};
    if (area < 0) std::swap(order[1], order[2]);
    int64_t x[3], y[3];
    const RasterVertex* v[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = X[order[i]];
        y[i] = Y[order[i]];
        v[i] = &in[order[i]];
    }

    int64_t minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
    int64_t rowFirst = std::max<int64_t>(CeilDiv(minY, 256), st.clipY0);
    int64_t rowLast = std::min<int64_t>(FloorDiv(maxY, 256), st.clipY1 - 1);
    if (rowFirst > rowLast || st.clipX0 >= st.clipX1) return;

    Setup s;
    s.x0 = double(x[0]) / 256.0;
    s.y0 = double(y[0]) / 256.0;
    const double ex1 = double(x[1] - x[0]) / 256.0, ey1 = double(y[1] - y[0]) / 256.0;
    const double ex2 = double(x[2] - x[0]) / 256.0, ey2 = double(y[2] - y[0]) / 256.0;
    const double inv = 1.0 / (ex1 * ey2 - ex2 * ey1);
    auto plane = [&](double a0, double a1, double a2, double& dadx, double& dady) {
        dadx = ((a1 - a0) * ey2 - (a2 - a0) * ey1) * inv;
        dady = ((a2 - a0) * ex1 - (a1 - a0) * ex2) * inv;
    };

    s.flat = v[0]->color == v[1]->color && v[0]->color == v[2]->color;
    s.flatColor = v[0]->color;
    if (!s.flat) {
        for (int k = 0; k < 4; ++k) {
            int shift = 24 - 8 * k;
            double c0 = (v[0]->color >> shift) & 255, c1 = (v[1]->color >> shift) & 255,
                   c2 = (v[2]->color >> shift) & 255;
            s.c[k] = c0;
            plane(c0, c1, c2, s.dcdx[k], s.dcdy[k]);
        }
    }
    s.colorSource = st.colorSource;
    s.alphaSource = st.alphaSource;
    if (s.flat && (s.flatColor & 0xFFFFFF) == 0xFFFFFF && s.colorSource == Source::Modulate)
        s.colorSource = Source::Texture;
    if (s.flat && (s.flatColor >> 24) == 0xFF && s.alphaSource == Source::Modulate)
        s.alphaSource = Source::Texture;

    s.oneToOne = false;
    s.linear = false;
    if (m_NeedsTexture && st.texture.bits) {
        const double w = st.texture.width, h = st.texture.height;
        s.s = v[0]->u * w - 0.5;
        s.t = v[0]->v * h - 0.5;
        plane(s.s, v[1]->u * w - 0.5, v[2]->u * w - 0.5, s.dsdx, s.dsdy);
        plane(s.t, v[1]->v * h - 0.5, v[2]->v * h - 0.5, s.dtdx, s.dtdy);
        double footprint = std::max(std::hypot(s.dsdx, s.dtdx), std::hypot(s.dsdy, s.dtdy));
        s.linear = footprint > 1.0 + 1e-6 ? st.minLinear : st.magLinear;
        const double eps = 1e-6;
        if (std::fabs(s.dsdx - 1) < eps && std::fabs(s.dsdy) < eps && std::fabs(s.dtdx) < eps &&
            std::fabs(s.dtdy - 1) < eps) {
            double s00 = s.s - s.x0 - s.dsdy * s.y0, t00 = s.t - s.dtdx * s.x0 - s.y0;
            double rs = std::nearbyint(s00), rt = std::nearbyint(t00);
            if (std::fabs(s00 - rs) < 1.0 / 1024 && std::fabs(t00 - rt) < 1.0 / 1024) {
                s.oneToOne = true;
                s.sOff = int64_t(rs);
                s.tOff = int64_t(rt);
            }
        }
    }

    // Edge function E(px) = dx*(py - ya) - dy*(px*256 - xa) must reach `bias`
    // (0 on top and left edges, else 1). Writing it as A*px + B, the bound on px
    // is a floor division that we step from row to row without dividing.
    struct Edge {
        int kind;            // 1: lower bound, -1: upper bound, 0: horizontal
        int64_t q, r, d;     // numerator = q*d + r, 0 <= r < d
        int64_t sq, sr;      // the per-row step, divided the same way
        int64_t b, step;     // horizontal edges: B - bias and its step
    } e[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const int64_t dx = x[j] - x[i], dy = y[j] - y[i];
        const int64_t bias = (dy < 0 || (dy == 0 && dx > 0)) ? 0 : 1;
        const int64_t B = dx * (rowFirst * 256 - y[i]) + dy * x[i];
        Edge& ed = e[i];
        ed = Edge{0, 0, 0, 1, 0, 0, 0, 0};
        ed.step = dx * 256;
        ed.b = B - bias;
        ed.kind = dy < 0 ? 1 : (dy > 0 ? -1 : 0);
        if (ed.kind == 0) continue;
        // Lower bound: px >= ceil((bias - B) / A) = -floor((B - bias) / A), A = -dy*256 > 0.
        // Upper bound: px <= floor((B - bias) / -A).
        ed.d = std::llabs(dy) * 256;
        ed.q = FloorDiv(ed.b, ed.d);
        ed.r = ed.b - ed.q * ed.d;
        ed.sq = FloorDiv(ed.step, ed.d);
        ed.sr = ed.step - ed.sq * ed.d;
    }
    for (int64_t row = rowFirst; row <= rowLast; ++row) {
        int64_t lo = st.clipX0, hi = st.clipX1 - 1;
        for (Edge& ed : e) {
            if (ed.kind == 1)
                lo = std::max(lo, -ed.q);
            else if (ed.kind == -1)
                hi = std::min(hi, ed.q);
            else if (ed.b < 0)
                hi = lo - 1;
            ed.b += ed.step;
            ed.q += ed.sq;
            ed.r += ed.sr;
            if (ed.r >= ed.d) {
                ed.r -= ed.d;
                ++ed.q;
            }
        }
        if (lo <= hi) Span(s, int(row), int(lo), int(hi) + 1);
    }
}

void Rasterizer::ShadeRun(const Setup& s, int y, int x, int n, uint32_t* out) {
    const RasterState& st = m_State;
    // Untextured runs shade straight into `out`.
    uint32_t diffuseBuffer[kChunk];
    uint32_t* const diffuse = m_NeedsTexture ? diffuseBuffer : out;
    const bool needDiffuse = s.colorSource != Source::Texture || s.alphaSource != Source::Texture;
    if (needDiffuse) {
        if (s.flat) {
            std::fill_n(diffuse, n, s.flatColor);
        } else {
            int32_t c[4], dc[4];
            for (int k = 0; k < 4; ++k) {
                double start = s.c[k] + s.dcdx[k] * (x - s.x0) + s.dcdy[k] * (y - s.y0);
                c[k] = int32_t(std::lrint(start * 65536.0));
                dc[k] = int32_t(std::lrint(s.dcdx[k] * 65536.0));
            }
            for (int i = 0; i < n; ++i) {
                uint32_t px = 0;
                for (int k = 0; k < 4; ++k) {
                    int32_t val = (c[k] + dc[k] * i + 32768) >> 16;
                    px |= uint32_t(std::clamp(val, 0, 255)) << (24 - 8 * k);
                }
                diffuse[i] = px;
            }
        }
    }
    if (!m_NeedsTexture) return;

    uint32_t buffer[kChunk];
    const bool direct = s.colorSource == Source::Texture && s.alphaSource == Source::Texture;
    uint32_t* texels = direct ? out : buffer;
    const uint32_t texOr = st.texture.hasAlpha ? 0 : 0xFF000000u;
    if (!st.texture.bits) {
        std::fill_n(texels, n, 0xFF000000u);
    } else {
        Sampler smp{&st.texture, st.wrapU, st.wrapV, texOr};
        if (s.oneToOne) {
            const uint32_t* row = smp.Row(smp.V(y + s.tOff));
            for (int i = 0; i < n; ++i) texels[i] = row[smp.U(x + i + s.sOff)] | texOr;
        } else {
            const double px = x - s.x0, py = y - s.y0;
            // Coordinates are clamped first: far-off texture coordinates only need to stay far off.
            const double limit = 1e12;
            int64_t s16 = std::llrint(std::clamp((s.s + s.dsdx * px + s.dsdy * py) * 65536.0, -limit, limit));
            int64_t t16 = std::llrint(std::clamp((s.t + s.dtdx * px + s.dtdy * py) * 65536.0, -limit, limit));
            const int64_t ds = std::llrint(std::clamp(s.dsdx * 65536.0, -limit, limit));
            const int64_t dt = std::llrint(std::clamp(s.dtdx * 65536.0, -limit, limit));
            if (!s.linear) {
                for (int i = 0; i < n; ++i, s16 += ds, t16 += dt) texels[i] = smp.Point(s16, t16);
            } else if (!kHasAvx2 ||
                       !BilinearRunAvx2(st.texture, st.wrapU, st.wrapV, s16, t16, ds, dt, n, texOr, texels)) {
                for (int i = 0; i < n; ++i, s16 += ds, t16 += dt) texels[i] = smp.Linear(s16, t16);
            }
        }
    }
    if (direct) return;
    if (s.flat && s.colorSource == Source::Modulate && s.alphaSource == Source::Modulate) {
        ModulateSpan(out, texels, n, s.flatColor);
        return;
    }
    for (int i = 0; i < n; ++i) out[i] = CombineSources(s.colorSource, s.alphaSource, texels[i], diffuse[i]);
}

void Rasterizer::Span(const Setup& s, int y, int x0, int x1) {
    const RasterState& st = m_State;
    uint32_t* dst = st.target.bits + int64_t(y) * st.target.pitch;
    uint32_t buffer[kChunk];
    // 1:1 texture rows go straight to the blend when nothing else changes them.
    if (s.oneToOne && st.texture.hasAlpha && s.colorSource == Source::Texture &&
        s.alphaSource == Source::Texture) {
        const PixelBuffer& tex = st.texture;
        int64_t ty = y + s.tOff;
        int row = AddressIndex(ty, tex.height, st.wrapV);
        const uint32_t* texRow = tex.bits + int64_t(row) * tex.pitch;
        int x = x0;
        while (x < x1) {
            int64_t tx = x + s.sOff;
            int run;
            if (st.wrapU) {
                int col = WrapIndex(tx, tex.width);
                run = std::min(x1 - x, tex.width - col);
                Blend(dst + x, texRow + col, run);
            } else if (tx >= 0 && tx < tex.width) {
                run = int(std::min<int64_t>(x1 - x, tex.width - tx));
                Blend(dst + x, texRow + tx, run);
            } else {
                run = 1;
                Blend(dst + x, texRow + ClampIndex(tx, tex.width), 1);
            }
            x += run;
        }
        return;
    }
    for (int x = x0; x < x1; x += kChunk) {
        int n = std::min(kChunk, x1 - x);
        ShadeRun(s, y, x, n, buffer);
        Blend(dst + x, buffer, n);
    }
}

void Rasterizer::Line(const RasterVertex& a, const RasterVertex& b) {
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
            s.c[k] = c0 + (c1 - c0) * t;
            s.dcdx[k] = s.dcdy[k] = 0;
        }
        s.s = (a.u + (double(b.u) - a.u) * t) * w - 0.5;
        s.t = (a.v + (double(b.v) - a.v) * t) * h - 0.5;
        s.dsdx = s.dsdy = s.dtdx = s.dtdy = 0;
        uint32_t src;
        ShadeRun(s, int(py), int(px), 1, &src);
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
