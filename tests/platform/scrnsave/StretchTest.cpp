#include "platform/scrnsave/Stretch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using ScrnSaveLayer::Stretch;
using ScrnSaveLayer::StretchRect;

std::vector<uint32_t> Noise(int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (uint32_t& pixel : pixels) pixel = random();
    return pixels;
}

std::vector<uint32_t> Stretched(Stretch& stretch, const std::vector<uint32_t>& source, int sw, int sh, int tw, int th,
                                bool vector, bool wide = true) {
    stretch.Plan(sw, sh, tw, th);
    std::vector<uint32_t> target(size_t(tw) * size_t(th), 0xDEADBEEFu);
    stretch.Run(source.data(), sw, target.data(), tw, StretchRect{0, 0, tw, th}, vector, wide);
    return target;
}

// The vector forms (256 and, where the CPU has it, 512 bits) give the plain
// form's bits, up, down, at the same size and for pictures narrower than a
// vector, whole and in parts.
TEST(Stretch, VectorAndPlainFormsAgree) {
    if (!Stretch::HasVectorForm()) GTEST_SKIP() << "this CPU has no AVX2: only the plain form runs here";
    struct Case {
        int sw, sh, tw, th;
    };
    const Case cases[] = {{800, 600, 1920, 1080}, {800, 600, 1280, 1024}, {800, 600, 400, 300}, {800, 600, 800, 600},
                          {13, 9, 61, 37},        {37, 21, 203, 97},      {7, 5, 13, 11},       {1, 1, 5, 3},
                          {9, 3, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.tw) + "x" +
                     std::to_string(c.th));
        const std::vector<uint32_t> source = Noise(c.sw, c.sh, uint32_t(c.sw * 31 + c.tw));
        Stretch plain;
        const std::vector<uint32_t> expected = Stretched(plain, source, c.sw, c.sh, c.tw, c.th, false);
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(wide ? "widest vectors" : "256-bit vectors");
            Stretch vector;
            EXPECT_EQ(Stretched(vector, source, c.sw, c.sh, c.tw, c.th, true, wide), expected);
            // A part starting off the vector blocks writes that part only.
            std::vector<uint32_t> part(expected.size(), 0xDEADBEEFu);
            const StretchRect rect{c.tw / 3 + 1, c.th / 4, c.tw - c.tw / 5, c.th - 1};
            vector.Run(source.data(), c.sw, part.data(), c.tw, rect, true, wide);
            for (int y = 0; y < c.th; ++y) {
                for (int x = 0; x < c.tw; ++x) {
                    const bool inside = x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
                    const size_t i = size_t(y) * size_t(c.tw) + size_t(x);
                    ASSERT_EQ(part[i], inside ? expected[i] : 0xDEADBEEFu) << x << "," << y;
                }
            }
        }
    }
}

// Centres map onto centres and the border pixels repeat: two pixels over
// four give the ends and the two thirds between (in 1/64 steps); a plain
// colour stays plain; the same size is a copy.
TEST(Stretch, WeightsAndBorders) {
    Stretch stretch;
    const std::vector<uint32_t> ramp = {0x00000000u, 0xFFFFFFFFu};
    EXPECT_EQ(Stretched(stretch, ramp, 2, 1, 4, 1, false),
              (std::vector<uint32_t>{0x00000000u, 0x40404040u, 0xBFBFBFBFu, 0xFFFFFFFFu}));
    const std::vector<uint32_t> plain(size_t(800) * 600, 0xFF336699u);
    const std::vector<uint32_t> big = Stretched(stretch, plain, 800, 600, 1920, 1080, true);
    for (uint32_t pixel : big) ASSERT_EQ(pixel, 0xFF336699u);
    const std::vector<uint32_t> noise = Noise(64, 48, 7);
    EXPECT_EQ(Stretched(stretch, noise, 64, 48, 64, 48, true), noise);
}

// Source pixels that change move only the target pixels TargetOf names, and
// drawing those alone over the old picture gives the new one.
TEST(Stretch, ChangesReachOnlyTheirTargetPixels) {
    const int sw = 800, sh = 600, tw = 1920, th = 1080;
    std::vector<uint32_t> source = Noise(sw, sh, 3);
    Stretch stretch;
    std::vector<uint32_t> target = Stretched(stretch, source, sw, sh, tw, th, true);
    const StretchRect changed{100, 250, 140, 263};
    for (int y = changed.y0; y < changed.y1; ++y)
        for (int x = changed.x0; x < changed.x1; ++x) source[size_t(y) * sw + size_t(x)] ^= 0x00808080u;
    const std::vector<uint32_t> expected = Stretched(stretch, source, sw, sh, tw, th, true);
    const StretchRect reach = stretch.TargetOf(changed);
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            const size_t i = size_t(y) * size_t(tw) + size_t(x);
            if (x >= reach.x0 && x < reach.x1 && y >= reach.y0 && y < reach.y1) continue;
            ASSERT_EQ(target[i], expected[i]) << x << "," << y << " lies outside " << reach.x0 << "," << reach.y0
                                              << "-" << reach.x1 << "," << reach.y1;
        }
    }
    stretch.Run(source.data(), sw, target.data(), tw, reach, true);
    EXPECT_EQ(target, expected);
    EXPECT_EQ(stretch.TargetOf(StretchRect{5, 5, 5, 9}).x1, 0) << "nothing changed, nothing to draw";
}

// Every changed pixel lies in a part; nothing changed, no part; scattered
// changes in one row of tiles join up, far ones stay apart.
TEST(Stretch, ChangedPartsCoverEveryChange) {
    const int width = 800, height = 600;
    const std::vector<uint32_t> before = Noise(width, height, 5);
    EXPECT_TRUE(ScrnSaveLayer::ChangedParts(before.data(), before.data(), width, height).empty());
    std::vector<uint32_t> now = before;
    std::mt19937 random(9);
    std::vector<std::pair<int, int>> changes = {{0, 0}, {799, 599}, {40, 100}, {100, 100}, {700, 103}};
    for (int i = 0; i < 40; ++i) changes.emplace_back(300 + int(random() % 100), 300 + int(random() % 60));
    for (const auto& [x, y] : changes) now[size_t(y) * width + size_t(x)] ^= 1;
    const std::vector<StretchRect> parts = ScrnSaveLayer::ChangedParts(now.data(), before.data(), width, height);
    for (const auto& [x, y] : changes) {
        bool covered = false;
        for (const StretchRect& part : parts)
            covered = covered || (x >= part.x0 && x < part.x1 && y >= part.y0 && y < part.y1);
        EXPECT_TRUE(covered) << x << "," << y;
    }
    // The corners, the pair at 40 and 100 in one tile, 700 alone, and the
    // cluster in at most one part per band of rows.
    EXPECT_LE(parts.size(), 4u + 3u);
    int64_t area = 0;
    for (const StretchRect& part : parts) area += int64_t(part.x1 - part.x0) * (part.y1 - part.y0);
    EXPECT_LT(area, int64_t(width) * height / 8);
}

}  // namespace
