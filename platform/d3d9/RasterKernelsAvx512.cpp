// The blend kernels sixteen pixels a step, for CPUs with AVX-512 (F, BW):
// twice the AVX2 kernels' work per instruction, the same bits; and the
// modulation of texels by a colour. Filtering keeps to the AVX2 kernels.

#include "platform/d3d9/RasterKernels.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

namespace D3D9Layer {

namespace {

// Lets these functions use AVX2 and AVX-512 F/BW instructions whatever the file is built for, so a
// caller must reach them only on CPUs that have those features.
#define KX2_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

// A mask of the first `count` lanes: count 5 gives 0x1F, 16 or more gives all sixteen, 0 gives
// none.
KX2_AVX512 inline __mmask16 Lanes(int count) { return count >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << count) - 1); }

// Whole vectors where the run goes on; masked at its end only.
KX2_AVX512 inline __m512i Load16(const uint32_t* p, int count) {
    // Masked-off lanes load as zero and are not read from memory, so a tail never reads past the
    // run.
    return count >= 16 ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(Lanes(count), p);
}

KX2_AVX512 inline void Store16(uint32_t* p, __m512i v, int count) {
    if (count >= 16)
        _mm512_storeu_si512(p, v);
    else
        _mm512_mask_storeu_epi32(p, Lanes(count), v);
}

// 16-bit lanes: round(x * w / 255), as Mul255.
KX2_AVX512 inline __m512i Mul255x32(__m512i x, __m512i w) {
    // Lanes hold 0..255, so x*w+128 is at most 65153 and fits 16 bits; multiplying by 257 and
    // keeping the high half divides by 255 with rounding. With x = w = 128: 16512*257 >> 16 = 64,
    // as round(16384/255).
    const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(x, w), _mm512_set1_epi16(128));
    return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257));
}

// Puts each pixel's alpha byte, zero-extended, into both of that pixel's 16-bit lanes, so one
// weight serves the Low and the High halves alike.
KX2_AVX512 inline __m512i AlphaPairs(__m512i px) {
    const __m512i pick = _mm512_setr4_epi32(int(0xFF03FF03u), int(0xFF07FF07u), int(0xFF0BFF0Bu), int(0xFF0FFF0Fu));
    return _mm512_shuffle_epi8(px, pick);
}

// Low keeps a pixel's bytes 0 and 2 and High its bytes 1 and 3, one byte per 16-bit lane; Join
// needs every lane at or below 255, or low lanes spill into high bytes.
KX2_AVX512 inline __m512i Low(__m512i px) { return _mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF)); }
KX2_AVX512 inline __m512i High(__m512i px) { return _mm512_srli_epi16(px, 8); }
KX2_AVX512 inline __m512i Join(__m512i low, __m512i high) { return _mm512_or_si512(low, _mm512_slli_epi16(high, 8)); }

// Lanes of `px` whose alpha is `alpha`, among `lanes`.
KX2_AVX512 inline __mmask16 WithAlpha(__m512i px, uint32_t alpha, __mmask16 lanes) {
    const __m512i bits = _mm512_and_si512(px, _mm512_set1_epi32(int(0xFF000000u)));
    // Lanes outside `lanes` compare as 0, so a result equal to `lanes` means every live pixel has
    // that alpha.
    return _mm512_mask_cmpeq_epi32_mask(lanes, bits, _mm512_set1_epi32(int(alpha << 24)));
}

using Step16 = void (*)(uint32_t* dst, const uint32_t* src, int count, __m512i mask, bool skipClear);

// Whole vectors, then one masked step for the tail, as the AVX2 kernels.
template <Step16 Step>
KX2_AVX512 inline void EachStep16(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    const __m512i mask = _mm512_set1_epi32(int(orMask));
    int i = 0;
    // skipClear holds only when no mask is ORed in: with a mask, even a clear texel still sets the
    // target's alpha byte.
    for (; i + 16 <= n; i += 16) Step(dst + i, src + i, 16, mask, !orMask);
    if (i < n) Step(dst + i, src + i, n - i, mask, !orMask);
}

KX2_AVX512 inline void CopyStep(uint32_t* dst, const uint32_t* src, int count, __m512i mask, bool) {
    Store16(dst, _mm512_or_si512(Load16(src, count), mask), count);
}

KX2_AVX512 inline void AlphaBlendStep(uint32_t* dst, const uint32_t* src, int count, __m512i mask, bool skipClear) {
    const __mmask16 lanes = Lanes(count);
    const __m512i s = Load16(src, count);
    // Runs of clear or opaque texels are common in sprites.
    if (skipClear && WithAlpha(s, 0, lanes) == lanes) return;
    // With alpha 255, Mul255 by 255 returns the texel and by 0 returns zero, so the result is the
    // texel itself.
    if (WithAlpha(s, 255, lanes) == lanes) {
        Store16(dst, _mm512_or_si512(s, mask), count);
        return;
    }
    const __m512i d = Load16(dst, count);
    // ia = 255 - a weighs the target; the per-lane sum stays within 0..255.
    const __m512i a = AlphaPairs(s), ia = _mm512_sub_epi16(_mm512_set1_epi16(255), a);
    const __m512i low = _mm512_add_epi16(Mul255x32(Low(s), a), Mul255x32(Low(d), ia));
    const __m512i high = _mm512_add_epi16(Mul255x32(High(s), a), Mul255x32(High(d), ia));
    Store16(dst, _mm512_or_si512(Join(low, high), mask), count);
}

KX2_AVX512 inline void AdditiveStep(uint32_t* dst, const uint32_t* src, int count, __m512i mask, bool skipClear) {
    const __m512i s = Load16(src, count);
    if (skipClear && WithAlpha(s, 0, Lanes(count)) == Lanes(count)) return;
    const __m512i a = AlphaPairs(s);
    const __m512i added = Join(Mul255x32(Low(s), a), Mul255x32(High(s), a));
    // Saturating per byte: a channel that would pass 255 stays at 255 and does not carry into its
    // neighbour.
    Store16(dst, _mm512_or_si512(_mm512_adds_epu8(added, Load16(dst, count)), mask), count);
}

KX2_AVX512 inline void CopyAvx512(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    if (!orMask) {
        // With no mask a copy changes no bits, so the run is moved as bytes.
        std::memmove(dst, src, size_t(n) * 4);
        return;
    }
    EachStep16<CopyStep>(dst, src, n, orMask);
}

KX2_AVX512 inline void AlphaBlendAvx512(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    EachStep16<AlphaBlendStep>(dst, src, n, orMask);
}

// Every step through the tail's test: on this kernel, measured faster than
// whole vectors and a tail.
KX2_AVX512 inline void AdditiveAvx512(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask) {
    const __m512i mask = _mm512_set1_epi32(int(orMask));
    // count is n - i, which can exceed 16; Load16 and Store16 then take whole vectors, and only
    // the last step is masked.
    for (int i = 0; i < n; i += 16) AdditiveStep(dst + i, src + i, n - i, mask, !orMask);
}

KX2_AVX512 inline void ModulateStep(uint32_t* out, const uint32_t* src, int count, __m512i color, bool) {
    const __m512i s = Load16(src, count);
    // Each texel channel is scaled by the matching colour channel; a colour of all 255s leaves
    // texels unchanged.
    Store16(out, Join(Mul255x32(Low(s), Low(color)), Mul255x32(High(s), High(color))), count);
}

KX2_AVX512 void ModulateAvx512(uint32_t* out, const uint32_t* src, int n, uint32_t color) {
    const __m512i c = _mm512_set1_epi32(int(color));
    int i = 0;
    for (; i + 16 <= n; i += 16) ModulateStep(out + i, src + i, 16, c, false);
    if (i < n) ModulateStep(out + i, src + i, n - i, c, false);
}

template <BlendKernel Blend>
KX2_AVX512 void EachRowAvx512(uint32_t* dst, int64_t dstPitch, const uint32_t* src, int64_t srcPitch, int n, int rows,
                              uint32_t orMask) {
    // Pitches count pixels and the product is 64-bit; a source pitch of 0 blends the same source
    // row onto every target row.
    for (int r = 0; r < rows; ++r) Blend(dst + r * dstPitch, src + r * srcPitch, n, orMask);
}

KX2_AVX512 void BlendRowsAvx512(Rasterizer::Kernel kind, uint32_t* dst, int64_t dstPitch, const uint32_t* src,
                                int64_t srcPitch, int n, int rows, uint32_t orMask) {
    switch (kind) {
    case Rasterizer::Kernel::Copy: EachRowAvx512<CopyAvx512>(dst, dstPitch, src, srcPitch, n, rows, orMask); break;
    case Rasterizer::Kernel::AlphaBlend:
        EachRowAvx512<AlphaBlendAvx512>(dst, dstPitch, src, srcPitch, n, rows, orMask);
        break;
    // Every kind other than Copy and AlphaBlend takes the additive kernel.
    default: EachRowAvx512<AdditiveAvx512>(dst, dstPitch, src, srcPitch, n, rows, orMask); break;
    }
}

}  // namespace

Kernels WideKernels(const Kernels& narrow) {
    // Starts from the given table, so its filtering kernels and any entry not set below stay as
    // they are.
    Kernels k = narrow;
    k.copy = CopyAvx512;
    k.alphaBlend = AlphaBlendAvx512;
    k.additive = AdditiveAvx512;
    k.blendRows = BlendRowsAvx512;
    k.modulate = ModulateAvx512;
    return k;
}

}  // namespace D3D9Layer

#endif
