#pragma once
// Stretches a finished frame over the window with bilinear filtering, the
// layer's last step before the display. Pixel centres map onto pixel centres;
// at the borders the outermost pixels repeat. Weights are 1/64 steps, first
// along x (rounded into 8 bits), then along y; the four channels are treated
// alike. Plain C++ defines the result; where the CPU has AVX2 a vector form
// gives the same bits, 512 bits wide where it has AVX-512 (F, BW).

#include <cstdint>
#include <vector>

namespace ScrnSaveLayer {

struct StretchRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
};

// The parts of a picture (rows packed) that differ from the one before it, as
// a few rectangles that cover every changed pixel: tiles of 128 x 32 pixels,
// joined along rows across one unchanged tile and down where they line up.
std::vector<StretchRect> ChangedParts(const uint32_t* now, const uint32_t* before, int width, int height);

class Stretch {
public:
    // For frames of sourceWidth x sourceHeight over targetWidth x
    // targetHeight; a plan already made for these sizes is kept.
    void Plan(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

    // Writes the part of the target that `part` covers (cut to the target),
    // reading the source (`sourcePitch` pixels a row). `vector`: the vector
    // form when the CPU has it; `wide`: with 512-bit vectors where it has them.
    void Run(const uint32_t* source, int sourcePitch, uint32_t* target, int targetPitch, StretchRect part,
             bool vector = true, bool wide = true);

    // The target pixels whose value may change when the source pixels of
    // `source` change.
    StretchRect TargetOf(const StretchRect& source) const;

    // Whether this CPU runs the vector form (AVX2).
    static bool HasVectorForm();

    int SourceWidth() const { return m_SourceWidth; }
    int SourceHeight() const { return m_SourceHeight; }
    int TargetWidth() const { return m_TargetWidth; }
    int TargetHeight() const { return m_TargetHeight; }

private:
    struct Axis {
        std::vector<int32_t> first;   // per target pixel: its left (upper) source pixel
        std::vector<uint8_t> weight;  // of the next source pixel, 0..63
    };
    static void PlanAxis(int source, int target, Axis& axis);
    void RowScalar(const uint32_t* source, int x0, int x1, uint32_t* out) const;
    void RowAvx2(const uint32_t* source, int x0, int x1, uint32_t* out) const;
    void RowAvx512(const uint32_t* source, int x0, int x1, uint32_t* out) const;
    enum class Form { Plain, Vector, Wide };
    const uint32_t* SourceRow(const uint32_t* source, int sourcePitch, int row, int x0, int x1, Form form);

    int m_SourceWidth = 0, m_SourceHeight = 0, m_TargetWidth = 0, m_TargetHeight = 0;
    Axis m_X, m_Y;
    // Blocks of N target pixels along x: eight, and sixteen where the CPU
    // has AVX-512 (the blocks of sixteen that cannot be permuted go as two of
    // eight). When their sources lie within N pixels from `base`, the vector
    // form takes them with one load and two permutes (`left` and `right`
    // count from `base`); otherwise it gathers them (`base` is 0).
    template <int N>
    struct BlockOf {
        int32_t base = 0;
        bool permuted = false;
        alignas(N * 4) int32_t left[N];
        alignas(N * 4) int32_t right[N];
        alignas(N * 4) uint8_t weights[2][N * 4];  // (64 - w, w) byte pairs per channel, as the lanes unpack
    };
    using Block = BlockOf<8>;
    using WideBlock = BlockOf<16>;
    template <int N>
    void PlanBlocks(std::vector<BlockOf<N>>& blocks);
    std::vector<Block> m_Blocks;
    std::vector<WideBlock> m_WideBlocks;
    // Source rows stretched along x, the last two asked for.
    std::vector<uint32_t> m_Rows[2];
    int m_RowIndex[2] = {-1, -1};
    int m_NextSlot = 0;
};

}  // namespace ScrnSaveLayer
