/*
 * Checks the ImageUtils pixel routines on in-memory data: raising alpha from a source, filling a
 * rectangle, alpha blending one frame onto another, copying edge pixels into padding, and giving
 * transparent pixels a neighbour's colour. Coordinates passed to each routine are relative to the
 * frames given. The tests check that data is unlocked afterwards, and that a failed precondition
 * reports its condition and returns false before any lock is taken. Picture builds data filled
 * with one value and reads it back a row at a time.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/ImageUtils.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"

namespace {

namespace ImageUtils = KX2::ImageUtils;
using KX2::ImageFrame;
using KX2Test::MemoryImageData;

// Image data filled with one value, and a frame of it.
struct Picture {
    Picture(int32_t w, int32_t h, uint32_t fill) : data(boost::make_shared<MemoryImageData>("p", w, h)) {
        for (uint32_t& pixel : data->Pixels()) pixel = fill;
    }
    // The frame shares the picture's data, so a routine writing through it changes what Row reads.
    ImageFrame Frame(int32_t x, int32_t y, int32_t w, int32_t h) const { return ImageFrame(x, y, w, h, data); }
    // One row of pixels.
    std::vector<uint32_t> Row(int32_t y) const {
        std::vector<uint32_t> row;
        for (int32_t x = 0; x < data->GetWidth(); ++x) row.push_back(data->Pixel(x, y));
        return row;
    }
    boost::shared_ptr<MemoryImageData> data;
};

// Each destination pixel keeps its colour and takes the larger of the two alphas. The destination
// frame starts at (1, 1), so offset (1, 0) writes absolute x = 2 and 3 of row 1. There, 0x80
// raises 0x40, while 0x10 leaves 0x40.
TEST(ImageUtils, CopyMaxColorChannelRaisesOnlyTheAlpha) {
    Picture src(2, 1, 0x80112233u);
    src.data->SetPixel(1, 0, 0x10112233u);
    Picture dest(4, 2, 0x40AABBCCu);
    // Frame-relative: the destination frame starts at (1, 1).
    EXPECT_TRUE(ImageUtils::CopyMaxColorChannel(src.Frame(0, 0, 2, 1), 2, 1, dest.Frame(1, 1, 3, 1), 1, 0));
    EXPECT_EQ(dest.Row(1), std::vector<uint32_t>({0x40AABBCCu, 0x40AABBCCu, 0x80AABBCCu, 0x40AABBCCu}));
    EXPECT_EQ(dest.Row(0), std::vector<uint32_t>(4, 0x40AABBCCu));
    EXPECT_FALSE(src.data->IsLocked());
    EXPECT_FALSE(dest.data->IsLocked());

    // A failed source lock returns false after the destination, if locked, is unlocked again.
    src.data->m_FailLock = true;
    EXPECT_FALSE(ImageUtils::CopyMaxColorChannel(src.Frame(0, 0, 2, 1), 2, 1, dest.Frame(0, 0, 4, 2), 0, 0));
    EXPECT_FALSE(dest.data->IsLocked()) << "the destination is unlocked again";
}

TEST(ImageUtils, FillRect) {
    Picture picture(4, 3, 0);
    // The frame begins at x = 1, so the 2 x 2 rectangle at (1, 1) covers absolute columns 2 and 3
    // of rows 1 and 2.
    EXPECT_TRUE(ImageUtils::FillRect(picture.Frame(1, 0, 3, 3), 1, 1, 2, 2, 0xFF123456u));
    EXPECT_EQ(picture.Row(0), std::vector<uint32_t>(4, 0));
    EXPECT_EQ(picture.Row(1), std::vector<uint32_t>({0, 0, 0xFF123456u, 0xFF123456u}));
    EXPECT_EQ(picture.Row(2), std::vector<uint32_t>({0, 0, 0xFF123456u, 0xFF123456u}));
}

// Row 0 is opaque. The third pixel moves by 255/256 of the way, e.g. 0x70 * 255 >> 8 = 0x6F.
TEST(ImageUtils, DrawImageBlendsPairsAndAnOddLastPixel) {
    Picture src(3, 2, 0xFF000000u);
    src.data->SetPixel(0, 0, 0xFF102030u);
    src.data->SetPixel(1, 0, 0xFF405060u);
    src.data->SetPixel(2, 0, 0xFF708090u);
    src.data->SetPixel(0, 1, 0x80FFFFFFu);
    src.data->SetPixel(1, 1, 0x00FFFFFFu);
    src.data->SetPixel(2, 1, 0x00FFFFFFu);
    Picture dest(3, 2, 0x7F000000u);
    EXPECT_TRUE(ImageUtils::DrawImage(src.Frame(0, 0, 3, 2), 3, 2, dest.Frame(0, 0, 3, 2), 0, 0, 1.0f));
    // An opaque pair is copied exactly; the last pixel moves by 255/256 of
    // the way; the destination alpha stays.
    EXPECT_EQ(dest.Row(0), std::vector<uint32_t>({0x7F102030u, 0x7F405060u, 0x7F6F7F8Fu}));
    // (0x80 * 255) >> 8 = 127: 255 * 127 >> 8 = 126; a zero weight changes nothing.
    EXPECT_EQ(dest.Row(1), std::vector<uint32_t>({0x7F7E7E7Eu, 0x7F000000u, 0x7F000000u}));

    // A darker source pulls the colour down, flooring.
    Picture white(2, 1, 0xFFFFFFFFu);
    Picture black(2, 1, 0xFF000000u);
    EXPECT_TRUE(ImageUtils::DrawImage(black.Frame(0, 0, 2, 1), 2, 1, white.Frame(0, 0, 2, 1), 0, 0, 0.5f));
    // w = 255 * 128 >> 8 = 127: 255 + floor(-255 * 127 / 256) = 128.
    EXPECT_EQ(white.Row(0), std::vector<uint32_t>(2, 0xFF808080u));
}

// With alpha 0, the call returns true at once and no lock is taken on either side.
TEST(ImageUtils, DrawImageWithZeroAlphaLocksNothing) {
    Picture src(2, 2, 0xFFFFFFFFu);
    Picture dest(2, 2, 0);
    EXPECT_TRUE(ImageUtils::DrawImage(src.Frame(0, 0, 2, 2), 2, 2, dest.Frame(0, 0, 2, 2), 0, 0, 0.0f));
    EXPECT_EQ(src.data->m_DoLocks + dest.data->m_DoLocks, 0);
}

// Each case breaks one bound, e.g. dest_x 1 plus src_w 4 exceeds the width 4. Each must return
// false, report that condition once, and never lock the destination.
TEST(ImageUtils, FailedPreconditionsTouchNoPixel) {
    Picture src(4, 4, 0xFFFFFFFFu);
    Picture dest(4, 4, 0);
    struct Case {
        const char* report;
        bool (*run)(const ImageFrame&, const ImageFrame&);
    };
    const Case cases[] = {
        {"dest_x + src_w <= dest.GetWidth()",
         [](const ImageFrame& s, const ImageFrame& d) { return ImageUtils::DrawImage(s, 4, 4, d, 1, 0, 1.0f); }},
        {"dest_y >= 0",
         [](const ImageFrame& s, const ImageFrame& d) { return ImageUtils::CopyMaxColorChannel(s, 2, 2, d, 0, -1); }},
        {"src_w > 0",
         [](const ImageFrame& s, const ImageFrame& d) { return ImageUtils::DrawImage(s, 0, 2, d, 0, 0, 1.0f); }},
        {"src_y + src_h <= src.GetHeight()",
         [](const ImageFrame& s, const ImageFrame& d) { return ImageUtils::DrawImage(s, 2, 5, d, 0, 0, 1.0f); }},
        {"alpha <= 1.0f",
         [](const ImageFrame& s, const ImageFrame& d) { return ImageUtils::DrawImage(s, 2, 2, d, 0, 0, 1.5f); }},
        {"dest_x + dest_w <= dest.GetWidth()",
         [](const ImageFrame&, const ImageFrame& d) { return ImageUtils::FillRect(d, 3, 0, 2, 1, ~0u); }},
        {"dest_h > 0", [](const ImageFrame&, const ImageFrame& d) { return ImageUtils::FillRect(d, 0, 0, 1, 0, ~0u); }},
    };
    for (const Case& c : cases) {
        KX2Test::ExpectReports reports;
        EXPECT_FALSE(c.run(src.Frame(0, 0, 4, 4), dest.Frame(0, 0, 4, 4))) << c.report;
        EXPECT_EQ(reports.CountOf(c.report), 1u) << c.report;
        EXPECT_EQ(dest.data->m_DoLocks, 0) << c.report;
    }
    // A frame that reaches outside its own data is refused too.
    KX2Test::ExpectReports reports;
    // The frame at (2, 2) of size 4 x 4 reaches past the 4 x 4 data, so one report is raised and
    // nothing is written.
    EXPECT_FALSE(ImageUtils::FillRect(dest.Frame(2, 2, 4, 4), 0, 0, 4, 4, ~0u));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(dest.Row(3), std::vector<uint32_t>(4, 0));
}

// The outer rows and columns of the 3 x 3 area, holding 10y + x, are copied one pixel outward. Row
// 2 becomes 21 | 21 22 23 | 23, and the four corner pixels stay 0.
TEST(ImageUtils, CopyPaddingPixelsFillsTheBorderButNotItsCorners) {
    Picture picture(5, 5, 0);
    for (int32_t y = 1; y <= 3; ++y) {
        for (int32_t x = 1; x <= 3; ++x) picture.data->SetPixel(x, y, static_cast<uint32_t>(10 * y + x));
    }
    ImageUtils::CopyPaddingPixels(picture.data.get(), 1, 1, 3, 3);
    EXPECT_EQ(picture.Row(0), std::vector<uint32_t>({0, 11, 12, 13, 0}));
    EXPECT_EQ(picture.Row(2), std::vector<uint32_t>({21, 21, 22, 23, 23}));
    EXPECT_EQ(picture.Row(4), std::vector<uint32_t>({0, 31, 32, 33, 0}));

    Picture edge(3, 3, 7);
    KX2Test::ExpectReports reports;
    // dest_x 0 has no column on its left, and dest_x 1 with width 2 needs column 4 of a 3-wide
    // buffer. Both are reported without locking.
    ImageUtils::CopyPaddingPixels(edge.data.get(), 0, 1, 2, 1);
    ImageUtils::CopyPaddingPixels(edge.data.get(), 1, 1, 2, 1);
    EXPECT_EQ(reports.CountOf("dest_x - 1 >= 0"), 1u);
    EXPECT_EQ(reports.CountOf("dest_x + width + 1 <= image->GetBufferWidth()"), 1u);
    EXPECT_EQ(edge.data->m_DoLocks, 0);
}

// Transparent pixels take the colour of an opaque neighbour and keep zero alpha, so 2 becomes
// 0x00123456. The cases show which neighbour is looked at first and that pixels already filled are
// not used.
TEST(ImageUtils, FillTransparentColors) {
    const uint32_t c = 0xFF123456u;
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<uint32_t> before, after;
    };
    const Case cases[] = {
        // Corners keep their colour: their neighbours were transparent edge middles.
        {"only the centre opaque", 3, 3, {1, 2, 3, 4, c, 6, 7, 8, 9},
         {1, 0x123456, 3, 0x123456, c, 0x123456, 7, 0x123456, 9}},
        {"two by two stays", 2, 2, {1, c, 3, 4}, {1, c, 3, 4}},
        {"a corner looks right, then below", 3, 3, {1, 0xFF0000AAu, 3, 0xFF0000BBu, 5, 6, 7, 8, 9},
         {0xAA, 0xFF0000AAu, 0xAA, 0xFF0000BBu, 0xBB, 6, 0xBB, 8, 9}},
        // The right end is filled before its neighbour is, so it stays.
        {"one row: corners first", 4, 1, {1, c, 3, 4}, {0x123456, c, 0x123456, 4}},
    };
    for (const Case& test : cases) {
        auto data = boost::make_shared<MemoryImageData>("t", test.w, test.h);
        data->Pixels() = test.before;
        EXPECT_TRUE(KX2::ImageUtils::FillTransparentColors(data.get(), 0, 0, test.w, test.h));
        EXPECT_EQ(data->Pixels(), test.after) << test.name;
    }
}

// An area ending at 1 + 3 = 4 in a 3-wide buffer is refused before any lock.
TEST(ImageUtils, FillTransparentColorsStaysInsideTheBuffer) {
    Picture picture(3, 3, 0);
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(ImageUtils::FillTransparentColors(picture.data.get(), 1, 1, 3, 3));
    EXPECT_EQ(reports.CountOf("dest_x + width <= image->GetBufferWidth()"), 1u);
    EXPECT_EQ(picture.data->m_DoLocks, 0);
}

}  // namespace
