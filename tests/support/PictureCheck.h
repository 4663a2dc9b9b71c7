#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KX2Test {

// A picture of 0xAARRGGBB pixels, rows packed.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    Picture() = default;
    Picture(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t& At(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Fills [x0, x1) x [y0, y1).
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
};

// Compares red, green and blue (and alpha unless `ignoreAlpha`) within
// `tolerance` per channel; with `edgeSlack` a pixel also matches one of
// `expected` up to that many pixels away (edges that fall a pixel apart). On a
// mismatch writes "<name>-actual.png" and "<name>-diff.png" (mismatching
// pixels red on a grey copy) into the working folder, the build's test folder,
// and fails naming both files.
::testing::AssertionResult SamePicture(const std::string& name, const Picture& actual, const Picture& expected,
                                       int32_t tolerance = 0, bool ignoreAlpha = true, int32_t edgeSlack = 0);

// Writes an opaque PNG of the picture; false when it cannot.
bool WritePicturePng(const std::string& path, const Picture& picture);
// Any PNG as 0xAARRGGBB pixels; empty when it cannot be read.
Picture ReadPicturePng(const std::string& path);

}  // namespace KX2Test
