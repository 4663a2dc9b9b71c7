/*
 * Checks the image writers by saving small in-memory pictures and reading the files back. BMP
 * output is checked byte field by byte field, and PNG and JPEG output through libpng and libjpeg
 * decoders. The pictures are MemoryImageData, whose lock state and lock failure switch let the
 * tests see that saves release the lock and that a failed lock writes no file. Each test writes
 * under a temporary home folder from TempHome.
 */
#include <gtest/gtest.h>

#include <png.h>
// After the standard headers: libjpeg's header needs FILE and size_t.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/SaveImage.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ScreenLog.h"
#include "tests/support/TempHome.h"

namespace {

using KX2Test::MemoryImageData;
using KX2Test::TempHome;

// Reads `size` bytes at `offset` as a little-endian unsigned value, starting from the last byte so
// that each earlier byte shifts in lower: bytes 33 22 11 00 give 0x00112233.
uint32_t Little(const std::string& bytes, size_t offset, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[offset + size_t(i)]);
    return value;
}

// Pixels are given row by row: index i goes to column i % width and row i / width. If fewer pixels
// than width times height are given, the rest stay as created.
boost::shared_ptr<MemoryImageData> Picture(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    const boost::shared_ptr<MemoryImageData> data = boost::make_shared<MemoryImageData>("picture", width, height);
    for (size_t i = 0; i < pixels.size(); ++i)
        data->SetPixel(int32_t(i % size_t(width)), int32_t(i / size_t(width)), pixels[i]);
    return data;
}

// Pixels of a PNG file as 0xAARRGGBB; empty when it does not decode.
std::vector<uint32_t> ReadPng(const std::string& path, png_uint_32& width, png_uint_32& height, int& colorType) {
    std::vector<uint32_t> pixels;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row;
    // libpng reports errors by jumping back here; the decoder is freed, the file closed and an
    // empty vector returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return {};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    colorType = png_get_color_type(png, info);
    row.resize(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (png_uint_32 x = 0; x < width; ++x) {
            // Each row is read as four bytes per pixel in red, green, blue, alpha order, which
            // holds for the RGBA type the PNG test checks; the bytes are repacked as alpha, red,
            // green, blue.
            const png_byte* p = &row[x * 4];
            pixels.push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return pixels;
}

// Header facts of a decoded JPEG, plus its pixels as packed RGB bytes, three per pixel.
struct DecodedJpeg {
    int width = 0, height = 0, components = 0;
    bool progressive = false;
    int samplingH[3] = {}, samplingV[3] = {};
    std::vector<uint8_t> rgb;
};

DecodedJpeg ReadJpeg(const std::string& path) {
    DecodedJpeg out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return out;
    jpeg_decompress_struct decoder;
    jpeg_error_mgr errors;
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
    jpeg_read_header(&decoder, TRUE);
    // The progressive flag and the sampling factors of the first three components come from the
    // header, before decompression starts.
    out.progressive = decoder.progressive_mode;
    out.components = decoder.num_components;
    for (int i = 0; i < 3 && i < decoder.num_components; ++i) {
        out.samplingH[i] = decoder.comp_info[i].h_samp_factor;
        out.samplingV[i] = decoder.comp_info[i].v_samp_factor;
    }
    // Requests RGB output whatever the stored color space, so rgb holds exactly three bytes per
    // pixel.
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    out.width = int(decoder.output_width);
    out.height = int(decoder.output_height);
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    while (decoder.output_scanline < decoder.output_height) {
        // Each scanline is decoded straight into its own row of the buffer, one line per call,
        // until every line is read.
        JSAMPROW row = &out.rgb[size_t(decoder.output_scanline) * size_t(out.width) * 3];
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    std::fclose(file);
    return out;
}

// A 2x1 image at 32 bits per pixel takes 14 file header bytes, 40 info header bytes and 8 pixel
// bytes, 62 in all, with the pixels starting at byte 54. The table checks the file size, reserved
// field, pixel offset, header size, width, height, planes, bit count, compression, image size,
// both resolutions and the two color counts.
TEST(SaveImageTest, BmpOfTwoPixelsIs62BytesBottomUp) {
    TempHome home;
    const std::string path = home.Path() + "/two.bmp";
    ASSERT_TRUE(KX2::SaveImageBMP(path, Picture(2, 1, {0x00112233, 0x80445566})));
    const std::string bytes = TempHome::ReadFile(path);
    ASSERT_EQ(bytes.size(), 62u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    struct Field {
        size_t offset;
        int size;
        uint32_t value;
    };
    const Field fields[] = {{2, 4, 62}, {6, 4, 0},  {10, 4, 54}, {14, 4, 40},   {18, 4, 2},    {22, 4, 1},  {26, 2, 1},
                            {28, 2, 32}, {30, 4, 0}, {34, 4, 8},  {38, 4, 3780}, {42, 4, 3780}, {46, 4, 0}, {50, 4, 0}};
    for (const Field& f : fields) EXPECT_EQ(Little(bytes, f.offset, f.size), f.value) << "at " << f.offset;
    // Blue, green, red and alpha as stored, the alpha byte kept.
    EXPECT_EQ(Little(bytes, 54, 4), 0x00112233u);
    EXPECT_EQ(Little(bytes, 58, 4), 0x80445566u);

    // Rows bottom-up.
    const std::string tall = home.Path() + "/tall.bmp";
    // In a 1x2 picture the first pixel in the file belongs to the bottom row, which is the second
    // pixel given.
    ASSERT_TRUE(KX2::SaveImageBMP(tall, Picture(1, 2, {0xFF000001, 0xFF000002})));
    EXPECT_EQ(Little(TempHome::ReadFile(tall), 54, 4), 0xFF000002u);
}

// Every pixel has alpha 0 in memory and must read back with alpha 0xFF and unchanged colors. The
// saved data keeps its own alpha and is left unlocked.
TEST(SaveImageTest, PngIsOpaqueRgbaAndLeavesThePictureAlone) {
    TempHome home;
    const std::string path = home.Path() + "/clear.png";
    const std::vector<uint32_t> pixels = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456, 0x00000000, 0x00FFFFFF};
    const boost::shared_ptr<MemoryImageData> data = Picture(3, 2, pixels);
    ASSERT_TRUE(KX2::SaveImagePNG(path, data));
    png_uint_32 width = 0, height = 0;
    int colorType = 0;
    const std::vector<uint32_t> read = ReadPng(path, width, height, colorType);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    ASSERT_EQ(read.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(read[i], pixels[i] | 0xFF000000u) << i;
    EXPECT_EQ(data->Pixel(0, 0), 0x00FF0000u) << "the picture itself keeps its alpha";
    EXPECT_FALSE(data->IsLocked());
}

// A 16x8 picture of one color, saved at quality 0.8, must come back progressive with three
// components, each sampled 1x1. Each decoded channel must be within 2 of red 0xC0, green 0x80 and
// blue 0x40.
TEST(SaveImageTest, JpegIsProgressiveWithoutSubsampling) {
    TempHome home;
    const std::string path = home.Path() + "/flat.jpg";
    ASSERT_TRUE(KX2::SaveImageJPEG(path, 0.8f, Picture(16, 8, std::vector<uint32_t>(128, 0x00C08040))));
    const DecodedJpeg jpeg = ReadJpeg(path);
    EXPECT_EQ(jpeg.width, 16);
    EXPECT_EQ(jpeg.height, 8);
    EXPECT_EQ(jpeg.components, 3);
    EXPECT_TRUE(jpeg.progressive);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(jpeg.samplingH[i], 1);
        EXPECT_EQ(jpeg.samplingV[i], 1);
    }
    ASSERT_EQ(jpeg.rgb.size(), 16u * 8u * 3u);
    EXPECT_NEAR(jpeg.rgb[0], 0xC0, 2);
    EXPECT_NEAR(jpeg.rgb[1], 0x80, 2);
    EXPECT_NEAR(jpeg.rgb[2], 0x40, 2);
}

// The extension is matched regardless of case, missing folders along the path are created, and a
// name with no extension is written as JPEG. Each file is checked by the bytes its format begins
// with.
TEST(SaveImageTest, TheExtensionChoosesTheFormatAndFoldersAreMade) {
    TempHome home;
    const boost::shared_ptr<MemoryImageData> data = Picture(2, 2, std::vector<uint32_t>(4, 0xFF808080));
    struct Case {
        const char* name;
        const char* start;
    };
    const Case cases[] = {{"x/pic.PNG", "\x89PNG"}, {"x/pic.bmp", "BM"}, {"x/y/pic.jpeg", "\xFF\xD8"}, {"x/pic", "\xFF\xD8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.Path() + "/" + c.name;
        ASSERT_TRUE(KX2::SaveImage(path, data));
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(TempHome::ReadFile(path).rfind(c.start, 0), 0u);
    }
}

TEST(SaveImageTest, FailuresWriteNothingAndReleaseTheLock) {
    TempHome home;
    const boost::shared_ptr<MemoryImageData> data = Picture(2, 2, std::vector<uint32_t>(4, 0xFF808080));
    // A file where the folder should be: no one can write there, root neither.
    const std::string file = home.Path() + "/plain";
    std::FILE* plain = std::fopen(file.c_str(), "wb");
    ASSERT_NE(plain, nullptr);
    std::fclose(plain);
    // Every format fails on the same unwritable path and leaves the picture unlocked.
    for (const char* extension : {".png", ".bmp", ".jpg"}) {
        SCOPED_TRACE(extension);
        EXPECT_FALSE(KX2::SaveImage(file + "/a" + extension, data));
        EXPECT_FALSE(data->IsLocked());
    }
    // Errors inside the libraries end the writer, not the process.
    KX2Test::ScreenLog log(false);
    // Widths too large for each library make the writer return false and log a message prefixed
    // with the writer's name. The PNG file is not left behind.
    EXPECT_FALSE(KX2::SaveImagePNG(home.Path() + "/wide.png", Picture(1000001, 1, {})));
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("PNG writer: "));
    EXPECT_FALSE(KX2::SaveImageJPEG(home.Path() + "/wide.jpg", 0.8f, Picture(65501, 1, {})));
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("JPEG writer: "));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/wide.png"));

    // A picture whose lock fails must not produce a file, and a null image data pointer is
    // refused.
    data->m_FailLock = true;
    EXPECT_FALSE(KX2::SaveImagePNG(home.Path() + "/locked.png", data));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/locked.png"));
    EXPECT_FALSE(KX2::SaveImage(home.Path() + "/none.png", boost::shared_ptr<KX2::ImageData>()));
}

}  // namespace
