/*
 * Resizes finished frames onto the window with bilinear filtering and finds which parts of a frame
 * changed since the one before. Stretch::Plan turns the sizes into per-axis tables of a source
 * pixel and a 1/64 weight, plus per-block permute tables for the vector forms. Stretch::Run then
 * stretches each needed source row along x once, caching the last two, and blends pairs of those
 * rows along y into the target. ChangedParts and TargetOf decide which target rectangles need
 * redrawing. Each vector path has a scalar path that must give the same bits.
 */
#include "platform/scrnsave/Stretch.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// Only on x86 are the vector forms compiled; elsewhere RowAvx2 and RowAvx512 fall back to
// RowScalar and the dispatch below never picks vectors.
#define KX2_X86 1
#include <immintrin.h>
#define KX2_AVX2 __attribute__((target("avx2")))
#define KX2_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
#endif

namespace ScrnSaveLayer {
namespace {

// Weights run 0..63 for the next pixel; 64 means all of it and is never stored, since PlanAxis
// moves to the next pixel instead.
constexpr int kWeightOne = 64;

// Per channel: (a * (64 - w) + b * w + 32) / 64. Two channels at a time in
// the halves of a word: each sum stays below 2^14.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
    constexpr uint32_t kEven = 0x00FF00FFu, kHalf = 0x00200020u;
    const uint32_t v = kWeightOne - w;
    // Example for one channel, a = 0, b = 255, w = 16: (0 * 48 + 255 * 16 + 32) >> 6 = 4112 >> 6 =
    // 64. The largest sum, 255 * 64 + 32 = 16352, stays under 2^16, so the upper halfword never
    // carries into the next channel.
    const uint32_t even = ((a & kEven) * v + (b & kEven) * w + kHalf) >> 6 & kEven;
    const uint32_t odd = (((a >> 8) & kEven) * v + ((b >> 8) & kEven) * w + kHalf) >> 6 & kEven;
    return even | odd << 8;
}

void LerpRowsScalar(const uint32_t* a, const uint32_t* b, int n, uint32_t w, uint32_t* out) {
    for (int i = 0; i < n; ++i) out[i] = Lerp(a[i], b[i], w);
}

bool HasAvx2() {
#ifdef KX2_X86
    // Asked once per process; the static keeps the answer for later calls.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

bool HasAvx512() {
#ifdef KX2_X86
    static const bool avx512 =
        HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return avx512;
#else
    return false;
#endif
}

#ifdef KX2_X86

// Eight pixels of `a` and of `b` blended with the (64 - w, w) byte pairs of
// `low` (pixels 0, 1, 4, 5) and `high` (pixels 2, 3, 6, 7).
KX2_AVX2 inline __m256i Lerp8(__m256i a, __m256i b, __m256i low, __m256i high) {
    // maddubs multiplies each unsigned pixel byte by its signed weight byte and adds the (a, b)
    // pair: a * (64 - w) + b * w. A weight of at most 64 fits a signed byte.
    const __m256i half = _mm256_set1_epi16(kWeightOne / 2);
    __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), low);
    __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), high);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, half), 6);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, half), 6);
    // Every value is at most 255 after the shift, so the pack never saturates, and it undoes the
    // unpack's order within each lane, putting every pixel back in its place.
    return _mm256_packus_epi16(lo, hi);
}

// Sixteen pixels at a time, as Lerp8 eight: the lanes unpack pixels 0, 1, 4,
// 5, 8, 9, 12, 13 with `low` and the others with `high`.
KX2_AVX512 inline __m512i Lerp16(__m512i a, __m512i b, __m512i low, __m512i high) {
    const __m512i half = _mm512_set1_epi16(kWeightOne / 2);
    __m512i lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), low);
    __m512i hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), high);
    lo = _mm512_srli_epi16(_mm512_add_epi16(lo, half), 6);
    hi = _mm512_srli_epi16(_mm512_add_epi16(hi, half), 6);
    return _mm512_packus_epi16(lo, hi);
}

template <class T>
KX2_AVX2 inline __m256i Aligned(const T* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

template <class T>
KX2_AVX512 inline __m512i Aligned64(const T* p) {
    return _mm512_load_si512(p);
}

// The target goes to the display, not back through this thread's cache:
// whole aligned vectors bypass it.
// Pixels before `out` reaches a boundary of `bytes`, which streamed stores need.
int PixelsToAlignment(const uint32_t* out, int n, int bytes = 32) {
    // Assumes `out` is 4-byte aligned. Example with 32 bytes: an address ending in 0x14 gives (32
    // - 20) % 32 / 4 = 3 pixels; an aligned address gives 0.
    return std::min(n, int((bytes - reinterpret_cast<uintptr_t>(out) % bytes) % bytes / 4));
}

KX2_AVX2 void LerpRowsAvx2(const uint32_t* a, const uint32_t* b, int n, uint32_t w, uint32_t* out) {
    // The low byte (64 - w) pairs with the byte from `a` and the high byte w with `b`, as the
    // unpack interleaves them. One weight for the whole row, so both halves take the same pairs.
    const __m256i pair = _mm256_set1_epi16(static_cast<short>((w << 8) | (kWeightOne - w)));
    int i = PixelsToAlignment(out, n);
    // The scalar head brings `out` to a 32-byte boundary so that the streamed stores are aligned;
    // the scalar tail takes the last fewer than eight pixels.
    LerpRowsScalar(a, b, i, w, out);
    for (; i + 8 <= n; i += 8) {
        const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), Lerp8(pa, pb, pair, pair));
    }
    LerpRowsScalar(a + i, b + i, n - i, w, out + i);
}

KX2_AVX512 void LerpRowsAvx512(const uint32_t* a, const uint32_t* b, int n, uint32_t w, uint32_t* out) {
    const __m512i pair = _mm512_set1_epi16(static_cast<short>((w << 8) | (kWeightOne - w)));
    int i = PixelsToAlignment(out, n, 64);
    LerpRowsScalar(a, b, i, w, out);
    for (; i + 16 <= n; i += 16) {
        const __m512i pa = _mm512_loadu_si512(a + i);
        const __m512i pb = _mm512_loadu_si512(b + i);
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i), Lerp16(pa, pb, pair, pair));
    }
    // The tail, under sixteen pixels, starts 64-byte aligned, so the AVX2 form streams its whole
    // vectors with no scalar head.
    LerpRowsAvx2(a + i, b + i, n - i, w, out + i);
}

KX2_AVX2 void StreamPixelsAvx2(const uint32_t* row, int n, uint32_t* out) {
    int i = PixelsToAlignment(out, n);
    // Aligned pixels go by streamed stores; head and tail by memcpy.
    std::memcpy(out, row, size_t(i) * 4);
    for (; i + 8 <= n; i += 8)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i)));
    std::memcpy(out + i, row + i, size_t(n - i) * 4);
}

// The streamed stores reach memory before the display reads it.
void StoresDone() { _mm_sfence(); }

#endif

}  // namespace

std::vector<StretchRect> ChangedParts(const uint32_t* now, const uint32_t* before, int width, int height) {
    // Each part is a request to the X server: fewer, larger parts cost it
    // less than a tighter fit saves.
    constexpr int kTileWidth = 128, kTileHeight = 32;
    std::vector<StretchRect> parts;
    // An empty or negative size gives no parts.
    if (width <= 0 || height <= 0) return parts;
    const int tiles = (width + kTileWidth - 1) / kTileWidth;
    std::vector<uint8_t> changed(static_cast<size_t>(tiles));
    // Rectangles still open at the band above, which a run of this band may
    // continue when it covers the same columns.
    std::vector<size_t> open, stillOpen;
    for (int y0 = 0; y0 < height; y0 += kTileHeight) {
        const int y1 = std::min(height, y0 + kTileHeight);
        std::fill(changed.begin(), changed.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const size_t row = size_t(y) * size_t(width);
            for (int t = 0; t < tiles; ++t) {
                // A tile already found changed is not compared again in the band's later rows.
                if (changed[size_t(t)]) continue;
                const int x = t * kTileWidth, n = std::min(kTileWidth, width - x);
                // The last tile of a row may be narrower than 128 pixels.
                changed[size_t(t)] = std::memcmp(now + row + size_t(x), before + row + size_t(x), size_t(n) * 4) != 0;
            }
        }
        stillOpen.clear();
        for (int t = 0; t < tiles;) {
            if (!changed[size_t(t)]) {
                ++t;
                continue;
            }
            int end = t + 1;
            while (end < tiles && (changed[size_t(end)] || (end + 1 < tiles && changed[size_t(end) + 1]))) ++end;
            const int x0 = t * kTileWidth, x1 = std::min(width, end * kTileWidth);
            size_t joined = parts.size();
            for (size_t index : open)
                if (parts[index].x0 == x0 && parts[index].x1 == x1) joined = index;
            if (joined == parts.size()) parts.push_back(StretchRect{x0, y0, x1, y1});
            parts[joined].y1 = y1;
            stillOpen.push_back(joined);
            t = end;
        }
        open.swap(stillOpen);
    }
    return parts;
}

// Each target pixel's left or upper source pixel and the 1/64 weight of the pixel after it.
void Stretch::PlanAxis(int source, int target, Axis& axis) {
    axis.first.assign(size_t(target), 0);
    axis.weight.assign(size_t(target), 0);
    // Target pixel t samples the source at ((t + 0.5) * source / target - 0.5).
    const int64_t den = 2 * int64_t(target);
    for (int t = 0; t < target; ++t) {
        // num / den is the sample position. Example, source 4, target 8: t = 1 gives num 4, den
        // 16, so first 0 and weight (4 * 64 + 8) / 16 = 16, a quarter of the way to pixel 1.
        const int64_t num = (2 * int64_t(t) + 1) * source - target;
        int64_t first = 0, weight = 0;
        // Positions at or left of the first centre (num <= 0) repeat pixel 0.
        if (num > 0) {
            first = num / den;
            weight = (num % den * kWeightOne + den / 2) / den;
            // A remainder that rounds up to a whole pixel moves to the next pixel with weight 0.
            if (weight == kWeightOne) {
                ++first;
                weight = 0;
            }
        }
        // From the last centre on, the last pixel repeats with weight 0, so no pixel past the row
        // or column is read. In the example, t = 7 gives first 3 and weight 0.
        if (first >= source - 1) {
            first = source - 1;
            weight = 0;
        }
        axis.first[size_t(t)] = int32_t(first);
        axis.weight[size_t(t)] = uint8_t(weight);
    }
}

template <int N>
void Stretch::PlanBlocks(std::vector<BlockOf<N>>& blocks) {
    for (size_t k = 0; k < blocks.size(); ++k) {
        BlockOf<N>& block = blocks[k];
        const size_t t = k * N;
        // The N source pixels loaded must lie inside the row.
        const int base = std::max(0, std::min(m_X.first[t], m_SourceWidth - N));
        // The test uses first + 1 even where the weight is 0, so a block counts as permuted only
        // when both its left and right pixels lie among the N loaded.
        block.permuted = m_SourceWidth >= N && m_X.first[t + N - 1] + 1 - base <= N - 1;
        block.base = block.permuted ? base : 0;
        for (int i = 0; i < N; ++i) {
            const int first = m_X.first[t + size_t(i)];
            const int weight = m_X.weight[t + size_t(i)];
            block.left[i] = first - block.base;
            block.right[i] = first + (weight ? 1 : 0) - block.base;
            // Each 128-bit lane unpacks its first two pixels low, its last two high.
            const int half = (i / 2) % 2;
            const int at = (i / 4) * 16 + (i % 2) * 8;
            for (int c = 0; c < 4; ++c) {
                block.weights[half][at + 2 * c] = uint8_t(kWeightOne - weight);
                block.weights[half][at + 2 * c + 1] = uint8_t(weight);
            }
        }
    }
}

void Stretch::Plan(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
    // Same sizes: the tables are kept as they are.
    if (sourceWidth == m_SourceWidth && sourceHeight == m_SourceHeight && targetWidth == m_TargetWidth &&
        targetHeight == m_TargetHeight)
        return;
    m_SourceWidth = std::max(sourceWidth, 0);
    m_SourceHeight = std::max(sourceHeight, 0);
    m_TargetWidth = std::max(targetWidth, 0);
    m_TargetHeight = std::max(targetHeight, 0);
    PlanAxis(m_SourceWidth, m_TargetWidth, m_X);
    PlanAxis(m_SourceHeight, m_TargetHeight, m_Y);
    // Only whole blocks get entries; the pixels past the last whole block go scalar in RowAvx2.
    m_Blocks.assign(size_t(m_TargetWidth / 8), Block());
    PlanBlocks(m_Blocks);
    m_WideBlocks.clear();
    // Without AVX-512 the wide blocks stay empty, which Run reads as no wide form.
    if (HasAvx512()) m_WideBlocks.assign(size_t(m_TargetWidth / 16), WideBlock());
    PlanBlocks(m_WideBlocks);
}

StretchRect Stretch::TargetOf(const StretchRect& source) const {
    StretchRect out;
    if (source.x0 >= source.x1 || source.y0 >= source.y1) return out;
    // Target pixel t reads source pixels first[t] and, with a weight, the
    // next one; both rise with t.
    auto range = [](const Axis& axis, int from, int to, int& out0, int& out1) {
        // Both searches rely on first[t] and last(t) not falling as t rises. out0 is the first
        // target pixel reading any source at or after `from`, and out1 the first whose left pixel
        // lies at or after `to`.
        const int n = int(axis.first.size());
        auto last = [&](int t) { return axis.first[size_t(t)] + (axis.weight[size_t(t)] ? 1 : 0); };
        int low = 0, high = n;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (last(middle) < from) low = middle + 1;
            else high = middle;
        }
        out0 = low;
        high = n;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (axis.first[size_t(middle)] < to) low = middle + 1;
            else high = middle;
        }
        out1 = low;
    };
    range(m_X, source.x0, source.x1, out.x0, out.x1);
    range(m_Y, source.y0, source.y1, out.y0, out.y1);
    // A source part that reaches no target pixel gives an empty rectangle.
    if (out.x0 >= out.x1 || out.y0 >= out.y1) return StretchRect();
    return out;
}

void Stretch::RowScalar(const uint32_t* source, int x0, int x1, uint32_t* out) const {
    for (int t = x0; t < x1; ++t) {
        const int first = m_X.first[size_t(t)];
        const uint32_t weight = m_X.weight[size_t(t)];
        out[t - x0] = Lerp(source[first], source[first + (weight ? 1 : 0)], weight);
    }
}

#ifdef KX2_X86
KX2_AVX2 void Stretch::RowAvx2(const uint32_t* source, int x0, int x1, uint32_t* out) const {
    int t = x0;
    while (t < x1) {
        const size_t k = size_t(t / 8);
        // Blocks are counted from target pixel 0, so a part starting or ending inside a block
        // takes those pixels scalar.
        const bool whole = t % 8 == 0 && t + 8 <= x1;
        if (!whole) {
            const int end = std::min(x1, (t / 8 + 1) * 8);
            RowScalar(source, t, end, out + (t - x0));
            t = end;
            continue;
        }
        const Block& block = m_Blocks[k];
        __m256i a, b;
        if (block.permuted) {
            const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + block.base));
            a = _mm256_permutevar8x32_epi32(pixels, Aligned(block.left));
            b = _mm256_permutevar8x32_epi32(pixels, Aligned(block.right));
        } else {
            const int* row = reinterpret_cast<const int*>(source);
            // Gathering, indices count from the row's start, since `base` is 0 for these blocks.
            a = _mm256_i32gather_epi32(row, Aligned(block.left), 4);
            b = _mm256_i32gather_epi32(row, Aligned(block.right), 4);
        }
        const __m256i blended = Lerp8(a, b, Aligned(block.weights[0]), Aligned(block.weights[1]));
        // An unaligned store: `out` is a cached row whose start need not line up with the blocks.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (t - x0)), blended);
        t += 8;
    }
}

KX2_AVX512 void Stretch::RowAvx512(const uint32_t* source, int x0, int x1, uint32_t* out) const {
    // Up to the first whole block, blocks whose sources lie too far apart for
    // one load, and the tail: eight at a time.
    int t = std::min(x1, (x0 + 15) / 16 * 16);
    if (x0 < t) RowAvx2(source, x0, t, out);
    for (; t + 16 <= x1; t += 16) {
        const WideBlock& block = m_WideBlocks[size_t(t / 16)];
        if (!block.permuted) {
            // A wide block that cannot be permuted goes as two blocks of eight; t is a multiple of
            // 16, so both are whole blocks of eight.
            RowAvx2(source, t, t + 16, out + (t - x0));
            continue;
        }
        const __m512i pixels = _mm512_loadu_si512(source + block.base);
        // Zero-masked, the same permute: GCC 12 warns of the plain one's undefined source.
        const __m512i a = _mm512_maskz_permutexvar_epi32(0xFFFF, Aligned64(block.left), pixels);
        const __m512i b = _mm512_maskz_permutexvar_epi32(0xFFFF, Aligned64(block.right), pixels);
        _mm512_storeu_si512(out + (t - x0), Lerp16(a, b, Aligned64(block.weights[0]), Aligned64(block.weights[1])));
    }
    if (t < x1) RowAvx2(source, t, x1, out + (t - x0));
}
#else
void Stretch::RowAvx2(const uint32_t* source, int x0, int x1, uint32_t* out) const { RowScalar(source, x0, x1, out); }
void Stretch::RowAvx512(const uint32_t* source, int x0, int x1, uint32_t* out) const { RowScalar(source, x0, x1, out); }
#endif

const uint32_t* Stretch::SourceRow(const uint32_t* source, int sourcePitch, int row, int x0, int x1, Form form) {
    // Either cached row stays valid only within one Run: it was stretched for that call's x0..x1,
    // and Run clears the indices before its first row.
    for (int slot = 0; slot < 2; ++slot)
        if (m_RowIndex[slot] == row) return m_Rows[slot].data();
    const int slot = m_NextSlot;
    // Slots alternate, so a new row replaces the older of the two.
    m_NextSlot = 1 - m_NextSlot;
    std::vector<uint32_t>& out = m_Rows[slot];
    out.resize(size_t(x1 - x0));
    const uint32_t* line = source + size_t(row) * size_t(sourcePitch);
    if (form == Form::Wide)
        RowAvx512(line, x0, x1, out.data());
    else if (form == Form::Vector)
        RowAvx2(line, x0, x1, out.data());
    else
        RowScalar(line, x0, x1, out.data());
    m_RowIndex[slot] = row;
    return out.data();
}

bool Stretch::HasVectorForm() { return HasAvx2(); }

void Stretch::Run(const uint32_t* source, int sourcePitch, uint32_t* target, int targetPitch, StretchRect part,
                  bool vector, bool wide) {
    part.x0 = std::max(part.x0, 0);
    part.y0 = std::max(part.y0, 0);
    part.x1 = std::min(part.x1, m_TargetWidth);
    part.y1 = std::min(part.y1, m_TargetHeight);
    if (!source || !target || m_SourceWidth <= 0 || m_SourceHeight <= 0 || part.x0 >= part.x1 || part.y0 >= part.y1)
        return;
    vector = vector && HasAvx2();
    // Wide needs AVX2, the caller's consent and blocks of sixteen from Plan.
    const Form form = !vector ? Form::Plain : wide && !m_WideBlocks.empty() ? Form::Wide : Form::Vector;
    // The rows kept are of another picture or another part.
    m_RowIndex[0] = m_RowIndex[1] = -1;
    const int n = part.x1 - part.x0;
    for (int y = part.y0; y < part.y1; ++y) {
        const int first = m_Y.first[size_t(y)];
        const uint32_t weight = m_Y.weight[size_t(y)];
        uint32_t* out = target + size_t(y) * size_t(targetPitch) + size_t(part.x0);
        const uint32_t* a = SourceRow(source, sourcePitch, first, part.x0, part.x1, form);
        // Weight 0 means the target row is that one source row: copied with no blending.
        if (weight == 0) {
#ifdef KX2_X86
            if (vector) {
                StreamPixelsAvx2(a, n, out);
                continue;
            }
#endif
            std::memcpy(out, a, size_t(n) * 4);
            continue;
        }
        // Fetching the next row must not drop this one.
        m_NextSlot = m_RowIndex[0] == first ? 1 : 0;
        const uint32_t* b = SourceRow(source, sourcePitch, first + 1, part.x0, part.x1, form);
#ifdef KX2_X86
        if (form == Form::Wide) {
            LerpRowsAvx512(a, b, n, weight, out);
            continue;
        }
        if (vector) {
            LerpRowsAvx2(a, b, n, weight, out);
            continue;
        }
#endif
        LerpRowsScalar(a, b, n, weight, out);
    }
#ifdef KX2_X86
    // Any vector path may have streamed; the fence orders those stores before the picture is
    // handed on.
    if (vector) StoresDone();
#endif
}

}  // namespace ScrnSaveLayer
