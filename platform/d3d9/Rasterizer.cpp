#include "platform/d3d9/Rasterizer.h"

#include <emmintrin.h>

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

struct Sampler {
    const PixelBuffer* tex;
    bool wrapU, wrapV;
    uint32_t orMask;

    int U(int64_t i) const { return wrapU ? WrapIndex(i, tex->width) : ClampIndex(i, tex->width); }
    int V(int64_t i) const { return wrapV ? WrapIndex(i, tex->height) : ClampIndex(i, tex->height); }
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
        if (uint64_t(i0) < uint64_t(tex->width - 1)) {
            x0 = int(i0);
            x1 = x0 + 1;
        } else {
            x0 = U(i0);
            x1 = U(i0 + 1);
        }
        if (uint64_t(j0) < uint64_t(tex->height - 1)) {
            y0 = int(j0);
            y1 = y0 + 1;
        } else {
            y0 = V(j0);
            y1 = V(j0 + 1);
        }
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
    m_NeedsDiffuse = st.colorSource != Source::Texture || st.alphaSource != Source::Texture;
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
    case Kernel::AlphaBlend: AlphaBlendSpan(dst, src, n, orMask); break;
    case Kernel::Additive: AdditiveSpan(dst, src, n, orMask); break;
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
    if (area < 0) {
        std::swap(order[1], order[2]);
        area = -area;
    }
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

    struct Edge {
        int64_t dx, dy, xa, ya, bias;
    } e[3];
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        e[i].dx = x[j] - x[i];
        e[i].dy = y[j] - y[i];
        e[i].xa = x[i];
        e[i].ya = y[i];
        bool topLeft = e[i].dy < 0 || (e[i].dy == 0 && e[i].dx > 0);
        e[i].bias = topLeft ? 0 : 1;
    }
    for (int64_t row = rowFirst; row <= rowLast; ++row) {
        int64_t lo = st.clipX0, hi = st.clipX1 - 1;
        const int64_t py = row * 256;
        for (const Edge& ed : e) {
            // E(px) = dx*(py - ya) - dy*(px*256 - xa) must reach `bias`.
            const int64_t A = -ed.dy * 256;
            const int64_t B = ed.dx * (py - ed.ya) + ed.dy * ed.xa;
            if (A > 0)
                lo = std::max(lo, CeilDiv(ed.bias - B, A));
            else if (A < 0)
                hi = std::min(hi, FloorDiv(B - ed.bias, -A));
            else if (B < ed.bias)
                hi = lo - 1;
        }
        if (lo <= hi) Span(s, int(row), int(lo), int(hi) + 1);
    }
}

void Rasterizer::ShadeRun(const Setup& s, int y, int x, int n, uint32_t* out) {
    const RasterState& st = m_State;
    uint32_t diffuse[kChunk];
    const bool needDiffuse = s.colorSource != Source::Texture || s.alphaSource != Source::Texture;
    if (needDiffuse) {
        if (s.flat) {
            std::fill_n(diffuse, n, s.flatColor);
        } else {
            int32_t c[4], dc[4];
            for (int k = 0; k < 4; ++k) {
                double start = s.c[k] + s.dcdx[k] * (x - s.x0) + s.dcdy[k] * (y - s.y0);
                c[k] = int32_t(std::lround(start * 65536.0));
                dc[k] = int32_t(std::lround(s.dcdx[k] * 65536.0));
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
    if (!m_NeedsTexture) {
        std::copy(diffuse, diffuse + n, out);
        return;
    }

    uint32_t texels[kChunk];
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
            int64_t s16 = std::llround((s.s + s.dsdx * px + s.dsdy * py) * 65536.0);
            int64_t t16 = std::llround((s.t + s.dtdx * px + s.dtdy * py) * 65536.0);
            const int64_t ds = std::llround(s.dsdx * 65536.0), dt = std::llround(s.dtdx * 65536.0);
            if (s.linear)
                for (int i = 0; i < n; ++i, s16 += ds, t16 += dt) texels[i] = smp.Linear(s16, t16);
            else
                for (int i = 0; i < n; ++i, s16 += ds, t16 += dt) texels[i] = smp.Point(s16, t16);
        }
    }
    if (s.colorSource == Source::Texture && s.alphaSource == Source::Texture) {
        std::copy(texels, texels + n, out);
        return;
    }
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
        int row = st.wrapV ? WrapIndex(ty, tex.height) : ClampIndex(ty, tex.height);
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
