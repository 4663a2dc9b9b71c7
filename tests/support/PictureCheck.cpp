/*
 * Reads and writes PNG files through libpng and compares two pictures pixel by pixel for tests.
 * SamePicture checks the sizes first, then tests each actual pixel against the expected one within
 * a per-channel tolerance, or against any expected pixel within edgeSlack of the same spot. While
 * comparing, it builds a diff picture with matching pixels in dim grey and failing ones in red. If
 * any pixel fails, the actual frame and the diff are written as PNGs to the current folder, and
 * the failure message names both files and the first bad pixel.
 */
#include "tests/support/PictureCheck.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace KX2Test {

namespace {

// Gives one 8-bit channel of 0xAARRGGBB: shift 0 is blue, 8 green, 16 red, 24 alpha. The result is
// signed so that a difference of two channels can go negative before std::abs.
int32_t Channel(uint32_t pixel, int shift) { return static_cast<int32_t>((pixel >> shift) & 0xFF); }

bool Matches(uint32_t a, uint32_t b, int32_t tolerance, bool ignoreAlpha) {
    // With ignoreAlpha the loop stops before shift 24, so only blue, green and red count. Example
    // with tolerance 2: 0xFF102030 against 0x00102033 fails on blue (off by 3), while the alpha
    // difference is skipped.
    for (int shift = 0; shift < (ignoreAlpha ? 24 : 32); shift += 8)
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
    return true;
}

bool MatchesNear(const Picture& expected, int32_t x, int32_t y, uint32_t pixel, int32_t tolerance, bool ignoreAlpha,
                 int32_t slack) {
    // The search window is clamped to the picture, so slack 0 tests only (x, y), and slack 1 at
    // the corner (0, 0) tests just the 2 x 2 pixels there.
    for (int32_t ny = std::max(0, y - slack); ny <= std::min(expected.height - 1, y + slack); ++ny)
        for (int32_t nx = std::max(0, x - slack); nx <= std::min(expected.width - 1, x + slack); ++nx)
            if (Matches(pixel, expected.At(nx, ny), tolerance, ignoreAlpha)) return true;
    return false;
}

// Eight zero-padded uppercase hex digits; the buffer holds them and the terminator.
std::string Hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

// Nothing is clipped, so the rectangle must lie inside the picture; x1 <= x0 or y1 <= y0 fills
// nothing.
void Picture::Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) At(x, y) = color;
}

Picture ReadPicturePng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // A file that libpng cannot open or parse gives an empty 0 x 0 picture.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return Picture();
    // Bytes B, G, R, A: 0xAARRGGBB words on this little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    Picture picture(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
    // Row stride 0 asks libpng for packed rows, matching the width * height words allocated above.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) return Picture();
    return picture;
}

bool WritePicturePng(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // The file is closed on every return, including the error path below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // One RGB row of three bytes per pixel; alpha is dropped, so the PNG is opaque.
    std::vector<png_byte> row(size_t(picture.width) * 3);
    // libpng reports write errors by jumping back here, and the structures are then freed before
    // returning false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t pixel = picture.At(x, y);
            // PNG RGB order is red, green, blue, so the 0xAARRGGBB channels are taken at shifts
            // 16, 8, 0.
            row[size_t(x) * 3] = png_byte(Channel(pixel, 16));
            row[size_t(x) * 3 + 1] = png_byte(Channel(pixel, 8));
            row[size_t(x) * 3 + 2] = png_byte(Channel(pixel, 0));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

::testing::AssertionResult SamePicture(const std::string& name, const Picture& actual, const Picture& expected,
                                       int32_t tolerance, bool ignoreAlpha, int32_t edgeSlack) {
    // A size mismatch fails at once and writes no files.
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure() << name << ": the frame is " << actual.width << " x " << actual.height
                                             << ", expected " << expected.width << " x " << expected.height;
    }
    Picture diff(actual.width, actual.height);
    int32_t wrong = 0;
    std::string first;
    for (int32_t y = 0; y < actual.height; ++y) {
        for (int32_t x = 0; x < actual.width; ++x) {
            const uint32_t a = actual.At(x, y);
            const uint32_t e = expected.At(x, y);
            if (MatchesNear(expected, x, y, a, tolerance, ignoreAlpha, edgeSlack)) {
                // Grey is half the mean of red, green and blue (sum / 6), so the red marks stand
                // out. Example: 0x00FFFFFF gives 765 / 6 = 127, drawn as 0xFF7F7F7F.
                const uint32_t grey = uint32_t((Channel(a, 16) + Channel(a, 8) + Channel(a, 0)) / 6);
                diff.At(x, y) = 0xFF000000u | grey << 16 | grey << 8 | grey;
                continue;
            }
            // Every mismatch is counted, but only the first is described. It shows the expected
            // pixel at the same spot even when slack was allowed.
            if (wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Hex(a) + ", expected " + Hex(e);
            diff.At(x, y) = 0xFFFF0000u;
        }
    }
    // Success writes nothing.
    if (wrong == 0) return ::testing::AssertionSuccess();
    const std::string folder = std::filesystem::current_path().string();
    const std::string actualPath = folder + "/" + name + "-actual.png";
    const std::string diffPath = folder + "/" + name + "-diff.png";
    // The write results are not checked; the message names both paths whether or not the writes
    // succeeded.
    WritePicturePng(actualPath, actual);
    WritePicturePng(diffPath, diff);
    return ::testing::AssertionFailure() << name << ": " << wrong << " pixels differ, first " << first
                                         << "; frame written to " << actualPath << ", difference to " << diffPath;
}

}  // namespace KX2Test
