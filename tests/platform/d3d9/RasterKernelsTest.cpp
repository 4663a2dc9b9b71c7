// Each instruction-set level of the rasterizer's kernels (AVX2 and AVX-512
// where this CPU has them, whatever level the rasterizer itself would pick)
// must give the bits of the plain kernels: runs of every length up to a few
// vectors, so that every tail is met, with random texels and targets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/RasterKernels.h"

namespace D3D9Test {
namespace {

using namespace D3D9Layer;

class Random {
public:
    explicit Random(uint32_t seed) : m_State(seed) {}
    // Next swaps the two 16-bit halves of the state, so the state's high bits, which vary most in
    // this generator, become the low bits that Int's modulo reads.
    uint32_t Next() {
        m_State = m_State * 1664525u + 1013904223u;
        return (m_State >> 16) | (m_State << 16);
    }
    // Int draws from lo to hi, both included, and needs hi >= lo; for example, Int(0, 2) returns
    // lo + Next() % 3.
    int Int(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }

private:
    uint32_t m_State;
};

// Texels in blocks of eight or sixteen that are clear, opaque or mixed, so
// that the kernels' shortcuts for whole vectors are taken too.
std::vector<uint32_t> Texels(size_t n, Random& random) {
    // Each block takes one kind for all of its texels, and end is clamped to n, so the last block
    // can be short: with n = 20, blocks of 16 and then 8 give 16 texels and then 4.
    std::vector<uint32_t> out(n);
    for (size_t i = 0; i < n;) {
        const int kind = random.Int(0, 2);
        const size_t end = std::min(n, i + (random.Int(0, 1) ? 8 : 16));
        for (; i < end; ++i) {
            // Kind 0 gives alpha 0, kind 1 gives alpha 255, and kind 2 gives a fresh alpha for
            // each texel; the colour channels are always random.
            const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : random.Next() & 255;
            out[i] = (a << 24) | (random.Next() & 0xFFFFFF);
        }
    }
    return out;
}

struct Level {
    std::string name;
    Kernels kernels;
};

// Only levels this CPU can run are returned, so the list is empty on builds that are not x86-64 or
// on CPUs without AVX2, and each test then skips. The AVX-512 level needs both avx512f and
// avx512bw, and it is made by passing the AVX2 set through WideKernels.
std::vector<Level> VectorLevels() {
    std::vector<Level> levels;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        levels.push_back({"AVX2", Avx2Kernels()});
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
            levels.push_back({"AVX-512", WideKernels(Avx2Kernels())});
    }
#endif
    return levels;
}

// These are the blend kinds that blendRows is run with here and that bilinearBlend is run with in
// the filtering test.
constexpr Rasterizer::Kernel kBlends[] = {Rasterizer::Kernel::Copy, Rasterizer::Kernel::AlphaBlend,
                                          Rasterizer::Kernel::Additive};

TEST(RasterKernelsTest, BlendKernelsGiveThePlainBits) {
    const std::vector<Level> levels = VectorLevels();
    if (levels.empty()) GTEST_SKIP() << "no vector kernels on this CPU";
    const Kernels& plain = ScalarKernels();
    // A fixed seed makes each failing case repeat exactly on the next run.
    Random random(7);
    for (const Level& level : levels) {
        SCOPED_TRACE(level.name);
        // Each run is made twice, once with 0 and once with the top byte as the last argument of
        // the copy, alphaBlend and additive kernels.
        for (uint32_t orMask : {0u, 0xFF000000u}) {
            // Runs of n = 0 write nothing. At n = 70 there are four 16-pixel AVX-512 vectors plus
            // a 6-pixel tail, or eight 8-pixel AVX2 vectors plus the same tail, so every tail
            // length up to 15 is met on the way.
            for (int n = 0; n <= 70; ++n) {
                SCOPED_TRACE("n " + std::to_string(n) + ", or " + std::to_string(orMask));
                // A guard pixel past the end must stay untouched.
                const std::vector<uint32_t> src = Texels(size_t(n) + 1, random), start = Texels(size_t(n) + 1, random);
                // Copy, alphaBlend and additive share one signature and are paired plain-to-vector
                // here; modulate is checked on its own below because its last argument is a
                // colour.
                const std::pair<BlendKernel, BlendKernel> pairs[] = {{plain.copy, level.kernels.copy},
                                                                     {plain.alphaBlend, level.kernels.alphaBlend},
                                                                     {plain.additive, level.kernels.additive}};
                for (auto [reference, vector] : pairs) {
                    // Both targets start as the same copy, and the whole vector is compared, so a
                    // write to the guard pixel at index n fails the test as well.
                    std::vector<uint32_t> expected = start, got = start;
                    reference(expected.data(), src.data(), n, orMask);
                    vector(got.data(), src.data(), n, orMask);
                    EXPECT_EQ(got, expected);
                }
                const uint32_t color = random.Next();
                std::vector<uint32_t> expected = start, got = start;
                plain.modulate(expected.data(), src.data(), n, color);
                level.kernels.modulate(got.data(), src.data(), n, color);
                EXPECT_EQ(got, expected) << "modulated by " << color;
            }
        }
        // Rows at a pitch, and one source row repeated (a pitch of 0).
        for (Rasterizer::Kernel kind : kBlends) {
            // With a source pitch of 0, each of the five rows reads the first source row; with 41,
            // each row reads its own row. The target pitch of 43 leaves two pixels between rows,
            // and comparing the whole buffer checks them too.
            for (int64_t srcPitch : {int64_t(0), int64_t(41)}) {
                // The counts cover less than one vector, exactly one 16-pixel vector, odd tails,
                // and 40, the widest row that still fits a source pitch of 41.
                for (int n : {1, 7, 16, 33, 40}) {
                    const int rows = 5, dstPitch = 43;
                    // The source holds five rows at pitch 41, so both pitches stay inside it for
                    // every n up to 40.
                    const std::vector<uint32_t> src = Texels(size_t(41) * rows, random);
                    const std::vector<uint32_t> start = Texels(size_t(dstPitch) * rows, random);
                    std::vector<uint32_t> expected = start, got = start;
                    plain.blendRows(kind, expected.data(), dstPitch, src.data(), srcPitch, n, rows, 0);
                    level.kernels.blendRows(kind, got.data(), dstPitch, src.data(), srcPitch, n, rows, 0);
                    EXPECT_EQ(got, expected) << "kind " << int(kind) << ", n " << n << ", source pitch " << srcPitch;
                }
            }
        }
    }
}

struct Texture {
    int width, height;
    bool wrap;
};

// Texel steps in 1/65536 texel: magnified along a row (the gathered path),
// minified, mirrored, rotated, still.
struct Steps {
    // For example, 21845 is about a third of 65536, which is three pixels a texel; 98304 is 1.5
    // texels a pixel; a negative ds runs the texture backwards; {0, 0} samples one point along the
    // whole run.
    int64_t ds, dt;
};

TEST(RasterKernelsTest, FilteringKernelsGiveThePlainBits) {
    const std::vector<Level> levels = VectorLevels();
    if (levels.empty()) GTEST_SKIP() << "no vector kernels on this CPU";
    const Kernels& plain = ScalarKernels();
    // The odd sizes leave no power-of-two wrap. A texture with more texels than kBorderedTexels is
    // never given a bordered copy below.
    const Texture textures[] = {{16, 16, true}, {13, 7, true},    {13, 7, false},
                                {64, 9, false}, {150, 120, true}, {7, 5, false}};
    const Steps steps[] = {{21845, 0},  {43690, 0},     {56000, 0},      {65536, 0}, {98304, 0},
                           {-30000, 0}, {40000, 23000}, {-17000, 52000}, {0, 30000}, {0, 0}};
    Random random(11);
    for (const Level& level : levels) {
        SCOPED_TRACE(level.name);
        for (const Texture& t : textures) {
            const std::vector<uint32_t> texels = Texels(size_t(t.width) * t.height, random);
            const PixelBuffer texture{const_cast<uint32_t*>(texels.data()), t.width, t.height, t.width, true};
            std::vector<uint32_t> border;
            const bool borderable = t.width * t.height <= kBorderedTexels;
            for (const Steps& step : steps) {
                for (int trial = 0; trial < 12; ++trial) {
                    // Every third trial passes the top byte in the run's last field, and each odd
                    // trial also gets a random run colour.
                    TexelRun run{&texture, t.wrap, t.wrap, 0, 0, step.ds, step.dt, trial % 3 == 0 ? 0xFF000000u : 0};
                    if (trial % 2) run.color = random.Next();
                    // Half the trials (trial % 4 of 0 or 1) on small textures use a bordered copy
                    // that BorderTexture builds in border. Its pitch is width + 2, one extra texel
                    // on each side.
                    if (borderable && trial % 4 < 2) {
                        run.bordered = BorderTexture(texture, t.wrap, t.wrap, border);
                        run.borderedPitch = t.width + 2;
                    }
                    // Starts inside, on the edges and well outside (wrapped far off once).
                    const int64_t far = trial == 11 ? int64_t(40000) << 16 : 0;
                    // The start lies from three texels before the texture to three past it; for a
                    // width of 13, that is from -196608 to 1048576.
                    run.s16 = far + random.Int(-3 * 65536, (t.width + 3) * 65536);
                    run.t16 = far + random.Int(-3 * 65536, (t.height + 3) * 65536);
                    const int n = random.Int(1, 90);
                    const std::string what = std::to_string(t.width) + "x" + std::to_string(t.height) +
                                             (t.wrap ? " wrapped" : " clamped") + (run.bordered ? ", bordered" : "") +
                                             ", steps " + std::to_string(step.ds) + " " + std::to_string(step.dt) +
                                             ", from " + std::to_string(run.s16) + " " + std::to_string(run.t16) +
                                             ", n " + std::to_string(n);
                    SCOPED_TRACE(what);
                    // The output is filled with one pattern and has one guard pixel past n, so any
                    // write the plain kernel does not make shows up as a difference.
                    std::vector<uint32_t> expected(size_t(n) + 1, 0x12345678u), got = expected;
                    plain.bilinear(run, n, expected.data());
                    level.kernels.bilinear(run, n, got.data());
                    EXPECT_EQ(got, expected);
                    // Spans filtered and blended: one plain, one of two parts
                    // (the halves of a quad), each part with its own start.
                    const std::vector<uint32_t> start = Texels(size_t(2 * n) + 2, random);
                    // Only the fourth trial of each four passes the top byte as the blend's target
                    // or-mask.
                    const uint32_t targetOr = trial % 4 == 3 ? 0xFF000000u : 0;
                    for (Rasterizer::Kernel kind : kBlends) {
                        std::vector<uint32_t> want = start, have = start;
                        // The same two spans are built over each target, so the plain and the
                        // vector kernel get lists that differ only in their pointers. The second
                        // span switches to s16b and t16b at n / 2, which is 0 when n = 1.
                        auto spans = [&](std::vector<uint32_t>& target) {
                            TexelSpan list[2] = {{target.data(), n, run.s16, run.t16},
                                                 {target.data() + n + 1, n, run.s16 + 5000, run.t16 - 7000}};
                            list[1].split = n / 2;
                            list[1].s16b = run.s16 - 90000;
                            list[1].t16b = run.t16 + 30000;
                            return std::vector<TexelSpan>(list, list + 2);
                        };
                        const std::vector<TexelSpan> a = spans(want), b = spans(have);
                        plain.bilinearBlend(run, a.data(), 2, kind, targetOr);
                        level.kernels.bilinearBlend(run, b.data(), 2, kind, targetOr);
                        EXPECT_EQ(have, want) << "blend kind " << int(kind);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace D3D9Test
