/*
 * Tests image decoding from files and from memory: how PNG layouts map to ARGB, which bit depths
 * are refused, type detection by leading bytes, JPEG component handling and damage, size checks in
 * headers, bounds of copy rectangles, masks, and agreement with ImageMagick's own decoding.
 * Pictures are encoded at run time by ImageWriter. The fixture's Decode asks for the size, loads
 * the picture and copies all of it into MemoryImageData, so most tests compare plain ARGB vectors.
 * Reports and log lines are captured with ExpectReports and ScreenLog.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/Mask.h"
#include "engine/io/ImageLoader.h"
#include "tests/io/IoTestSupport.h"
#include "tests/support/RecordingRenderer.h"
#include "tools/imagewriter/ImageWriter.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"

namespace {

using KX2::ImageLoader;
using KX2Test::MemoryImageData;

typedef std::vector<uint8_t> Bytes;

class ImageLoaderTest : public KX2Test::DataFolderTest {
protected:
    // The whole picture copied into image data of its size.
    static std::vector<uint32_t> Decode(ImageLoader& loader, bool alphaOnly, bool* hasAlpha = nullptr) {
        int32_t width = 0, height = 0;
        EXPECT_TRUE(loader.GetSize(width, height));
        EXPECT_TRUE(loader.Load());
        MemoryImageData data("picture", width, height);
        bool alpha = false;
        EXPECT_TRUE(loader.CopyToImageData(0, 0, width, height, 0, 0, false, alphaOnly, 0xFFFFFF, alpha, false, &data));
        if (hasAlpha != nullptr) *hasAlpha = alpha;
        return data.Pixels();
    }

    static std::vector<uint32_t> DecodeBytes(const std::string& bytes, bool alphaOnly = false,
                                             bool* hasAlpha = nullptr) {
        // The name is a label only; the bytes come from the buffer.
        ImageLoader loader("memory.png", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return Decode(loader, alphaOnly, hasAlpha);
    }
};

TEST_F(ImageLoaderTest, PngLayoutsBecomeArgb) {
    // Two palette entries, (10,20,30) and (200,100,0): index 1 decodes to 0xFFC86400.
    const Bytes palette = {10, 20, 30, 200, 100, 0};
    struct Case {
        const char* name;
        int32_t colorType;
        Bytes pixels;  // 2 x 1
        std::vector<uint32_t> normal, alphaOnly;
        bool hasAlpha;
    };
    // In alpha-only copies the red channel becomes alpha over white. Palette index 0 has red 10,
    // which gives 0x0AFFFFFF.
    const Case cases[] = {
        {"palette (tRNS ignored)", PNG_COLOR_TYPE_PALETTE, {0, 1}, {0xFF0A141Eu, 0xFFC86400u},
         {0x0AFFFFFFu, 0xC8FFFFFFu}, false},
        {"grey", PNG_COLOR_TYPE_GRAY, {0, 200}, {0xFF000000u, 0xFFC8C8C8u}, {0x00FFFFFFu, 0xC8FFFFFFu}, false},
        {"RGB", PNG_COLOR_TYPE_RGB, {1, 2, 3, 255, 128, 0}, {0xFF010203u, 0xFFFF8000u}, {0x01FFFFFFu, 0xFFFFFFFFu},
         false},
        {"RGBA opaque", PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 255, 4, 5, 6, 255}, {0xFF010203u, 0xFF040506u},
         {0xFFFFFFFFu, 0xFFFFFFFFu}, false},
        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 0, 4, 5, 6, 255}, {0x00010203u, 0xFF040506u},
         {0x00FFFFFFu, 0xFFFFFFFFu}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trailing {0, 0} is passed as transparency data, yet palette pixels still decode
        // opaque.
        const std::string png = ImageWriter::EncodePng(2, 1, c.colorType, 8, c.pixels, palette, {0, 0});
        bool hasAlpha = true;
        EXPECT_EQ(DecodeBytes(png, false, &hasAlpha), c.normal);
        EXPECT_EQ(hasAlpha, c.hasAlpha) << "normal copies raise it for 32-bit pictures only";
        EXPECT_EQ(DecodeBytes(png, true, &hasAlpha), c.alphaOnly);
        // Alpha-only copies raise hasAlpha when either pixel's alpha is below 0xFF. In the grey
        // case pixel 0 is 0x00FFFFFF, so it is true.
        EXPECT_EQ(hasAlpha, c.alphaOnly[0] >> 24 < 0xFF || c.alphaOnly[1] >> 24 < 0xFF);
    }
}

TEST_F(ImageLoaderTest, SixteenBitGreyAlphaAndSmallPalettesAreRefused) {
    struct Case {
        const char* name;
        int32_t colorType, bitDepth;
        Bytes pixels;  // 2 x 1
        const char* report;
    };
    // Each report gives bits per pixel: three 16-bit channels give 48, grey with 8-bit alpha gives
    // 16, and a 4-bit palette gives 4.
    const Case cases[] = {
        {"16-bit RGB", PNG_COLOR_TYPE_RGB, 16, Bytes(12, 7), "Unsupported bit depth: 48"},
        {"16-bit grey", PNG_COLOR_TYPE_GRAY, 16, Bytes(4, 7), "Unsupported bit depth: 16"},
        {"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, Bytes(4, 7), "Unsupported bit depth: 16"},
        {"4-bit palette", PNG_COLOR_TYPE_PALETTE, 4, Bytes(1, 0x01), "Unsupported bit depth: 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No transparency argument is passed here, unlike the layout test.
        const std::string png = ImageWriter::EncodePng(2, 1, c.colorType, c.bitDepth, c.pixels, {1, 2, 3, 4, 5, 6});
        ImageLoader loader("file.png", reinterpret_cast<const unsigned char*>(png.data()), png.size());
        ASSERT_TRUE(loader.Load());
        MemoryImageData data("picture", 2, 1);
        // A sentinel pixel that would show any partial write.
        data.SetPixel(0, 0, 0x12345678u);
        bool hasAlpha = false;
        KX2Test::ExpectReports reports;
        EXPECT_FALSE(loader.CopyToImageData(0, 0, 2, 1, 0, 0, false, false, 0, hasAlpha, false, &data));
        EXPECT_EQ(loader.CreateMask(KX2::MASK_ALPHAMASK), nullptr);
        // Two reports are expected, one from the copy and one from the mask; only the first is
        // checked for its text.
        ASSERT_EQ(reports.Count(), 2u);
        EXPECT_EQ(reports.Reports()[0].message, c.report);
        EXPECT_EQ(data.Pixel(0, 0), 0x12345678u) << "nothing is written";
        EXPECT_FALSE(data.IsLocked());
    }
}

// The type is decided from the first bytes: four bytes of a PNG are not enough, and a JPEG without
// a JFIF or Exif marker stays unknown.
TEST_F(ImageLoaderTest, TypesAreKnownByTheirFirstBytes) {
    const Bytes rgb = ImageWriter::PatternPixels(4, 4, 3);
    const std::string png = ImageWriter::EncodePng(4, 4, PNG_COLOR_TYPE_RGB, 8, rgb);
    struct Case {
        const char* name;
        std::string bytes;
        int32_t type;  // after Preload; unknown when it failed
        bool preloads;
    };
    const Case cases[] = {
        {"PNG", png, ImageLoader::IMAGE_PNG, true},
        {"four bytes of PNG", png.substr(0, 4), ImageLoader::IMAGE_UNKNOWN, false},
        {"three bytes of PNG", png.substr(0, 3), ImageLoader::IMAGE_UNKNOWN, false},
        {"JFIF", ImageWriter::EncodeJpeg(4, 4, 3, rgb, ImageWriter::JPEG_JFIF), ImageLoader::IMAGE_JPEG, true},
        {"Exif", ImageWriter::EncodeJpeg(4, 4, 3, rgb, ImageWriter::JPEG_EXIF), ImageLoader::IMAGE_JPEG, true},
        {"raw JPEG", ImageWriter::EncodeJpeg(4, 4, 3, rgb, ImageWriter::JPEG_RAW), ImageLoader::IMAGE_UNKNOWN, false},
        {"ten bytes of JFIF", ImageWriter::EncodeJpeg(4, 4, 3, rgb).substr(0, 10), ImageLoader::IMAGE_UNKNOWN, false},
        {"text", "just some text", ImageLoader::IMAGE_UNKNOWN, false},
    };
    KX2Test::ScreenLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain file, and the same bytes in memory under a name of no file.
        WriteFile("pictures/picture.bin", c.bytes);
        // The file is written in lower case and opened in upper case.
        ImageLoader fromFile("pictures/PICTURE.BIN");
        EXPECT_EQ(fromFile.Preload(), c.preloads) << "files are found without regard to case";
        EXPECT_EQ(fromFile.GetImageType(), c.type);
        // The ".jpg" name does not make the bytes a JPEG; the type still comes from their content.
        ImageLoader fromMemory("missing.jpg", reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(fromMemory.Preload(), c.preloads);
        EXPECT_EQ(fromMemory.GetImageType(), c.type);
    }
    // Short PNG buffers log a read past their end instead of reading beyond the buffer.
    EXPECT_TRUE(log.Contains("ImageLoaderPNG: Read past the end of the memory block"));
    EXPECT_FALSE(ImageLoader("no-such-file.png").Preload());
}

TEST_F(ImageLoaderTest, JpegsDecodeToRgbWhateverTheirComponents) {
    const Bytes grey = {0, 100, 200, 255};
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250};
    // Adobe's CMYK as libjpeg stores it: 255 is no ink.
    const Bytes cmyk = {255, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 255};
    struct Case {
        const char* name;
        int32_t components;
        const Bytes& pixels;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"grey", 1, grey, {0xFF000000u, 0xFF646464u, 0xFFC8C8C8u, 0xFFFFFFFFu}},
        {"RGB", 3, rgb, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFAFAFAu}},
        {"CMYK", 4, cmyk, {0xFFFFFFFFu, 0xFFFF00FFu, 0xFF000000u, 0xFF00FFFFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> pixels = DecodeBytes(ImageWriter::EncodeJpeg(2, 2, c.components, c.pixels));
        ASSERT_EQ(pixels.size(), c.expected.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            for (int shift = 0; shift < 32; shift += 8) {
                // JPEG is lossy, so each of the four channels is allowed to differ by up to 3.
                EXPECT_NEAR((pixels[i] >> shift) & 0xFF, (c.expected[i] >> shift) & 0xFF, 3) << i << " " << shift;
            }
        }
    }
    const std::string jpeg = ImageWriter::EncodeJpeg(2, 2, 1, grey);
    ImageLoader loader("grey.jpg", reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    bool hasAlpha = false;
    const std::vector<uint32_t> alpha = Decode(loader, true, &hasAlpha);
    EXPECT_EQ(alpha[0] & 0x00FFFFFFu, 0x00FFFFFFu) << "alpha-only copies take the colour";
    // The grey 100 decodes to red about 100, and that value becomes the alpha.
    EXPECT_NEAR(alpha[1] >> 24, 100u, 2u) << "and the red as alpha";
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(loader.CreateMask(KX2::MASK_ALPHAMASK), nullptr) << "masks come from PNGs only";
}

TEST_F(ImageLoaderTest, TruncatedAndDamagedJpegs) {
    const Bytes rgb = ImageWriter::PatternPixels(64, 64, 3);
    const std::string jpeg = ImageWriter::EncodeJpeg(64, 64, 3, rgb);
    {
        KX2Test::ScreenLog log;
        // Two thirds of the bytes leave the picture cut off in its scan data.
        const std::string truncated = jpeg.substr(0, jpeg.size() * 2 / 3);
        ImageLoader loader("cut.jpg", reinterpret_cast<const unsigned char*>(truncated.data()), truncated.size());
        EXPECT_TRUE(loader.Load()) << "an end-of-image marker finishes the picture";
        EXPECT_TRUE(log.Contains("ImageLoaderJPG::JWRN_JPEG_EOF"));
        EXPECT_FALSE(log.Contains("ImageLoader: No Jpeg data"));
    }
    {
        KX2Test::ScreenLog log;
        std::string damaged = jpeg;
        // The frame header's sample precision: 8 is the only one decoded.
        const size_t sof = damaged.find("\xFF\xC0", 2);
        ASSERT_NE(sof, std::string::npos);
        damaged[sof + 4] = 3;
        ImageLoader loader("bad.jpg", reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size());
        EXPECT_FALSE(loader.Preload());
        EXPECT_TRUE(log.Contains("ImageLoaderJPG: looks like a corrupted image"));
        EXPECT_EQ(loader.GetImageType(), ImageLoader::IMAGE_UNKNOWN) << "the loader is released";
    }
}

// In a PNG, 8 signature bytes, a 4-byte length and the "IHDR" type come first, so the big-endian
// width is at 16 and the height at 20.
TEST_F(ImageLoaderTest, HeadersLargerThanTheirDataAreRefusedBeforeAllocating) {
    // A PNG's size lives in its header; the pixel data must be able to hold it.
    std::string png = ImageWriter::EncodePng(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, Bytes(64, 9));
    struct Case {
        const char* name;
        uint32_t width, height;
        bool preloads;
    };
    // The first two cases are refused at Preload. 4096 x 4096 passes Preload, but Load fails
    // because the data behind the header holds only a 4 x 4 picture.
    const Case cases[] = {
        {"beyond the side limit", 20000, 4, false},
        {"beyond the pixel limit", 8192, 4096, false},
        {"more pixels than the data can hold", 4096, 4096, true},
    };
    KX2Test::ScreenLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = png;
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = static_cast<char>(c.width >> (24 - 8 * i));
            bytes[20 + i] = static_cast<char>(c.height >> (24 - 8 * i));
        }
        // The header's checksum follows the header; fix it so only the size is wrong.
        const uint32_t crc = static_cast<uint32_t>(
            ::crc32(0, reinterpret_cast<const unsigned char*>(bytes.data()) + 12, 17));
        for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
        ImageLoader loader("big.png", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EXPECT_EQ(loader.Preload(), c.preloads);
        EXPECT_FALSE(loader.Load());
    }
    EXPECT_TRUE(log.Contains("holds too few bytes for its size"));
}

TEST_F(ImageLoaderTest, CopiesStayInsideThePictureAndTheData) {
    const std::string png = ImageWriter::EncodePng(4, 4, PNG_COLOR_TYPE_RGB, 8, ImageWriter::PatternPixels(4, 4, 3));
    ImageLoader loader("memory.png", reinterpret_cast<const unsigned char*>(png.data()), png.size());
    MemoryImageData data("picture", 4, 4);
    bool hasAlpha = false;
    KX2Test::ExpectReports reports;
    // A copy before Load fails with a report; that report is the fifth one counted below.
    EXPECT_FALSE(loader.CopyToImageData(0, 0, 4, 4, 0, 0, false, false, 0, hasAlpha, false, &data))
        << "not loaded yet";
    ASSERT_TRUE(loader.Load());
    // Source x, y, width, height, then target x, y. In turn: the source overflows to the right,
    // the target overflows, the source x is negative, and a 2 x 2 copy at (3,3) leaves the data.
    const int32_t rects[][6] = {{1, 0, 4, 4, 0, 0}, {0, 0, 4, 4, 1, 0}, {-1, 0, 2, 2, 0, 0}, {0, 0, 2, 2, 3, 3}};
    for (const auto& r : rects) {
        EXPECT_FALSE(loader.CopyToImageData(r[0], r[1], r[2], r[3], r[4], r[5], false, false, 0, hasAlpha, false,
                                            &data));
    }
    EXPECT_EQ(reports.Count(), 5u);
    EXPECT_TRUE(loader.CopyToImageData(1, 1, 2, 2, 2, 2, false, false, 0, hasAlpha, false, &data));
    // Index 5 in a picture 4 wide is row 1, column 1.
    EXPECT_EQ(data.Pixel(2, 2), DecodeBytes(png)[5]) << "source (1, 1) lands on (2, 2)";
}

TEST_F(ImageLoaderTest, MasksFromEveryPngLayout) {
    const Bytes palette = {10, 20, 30, 200, 100, 0};
    struct Case {
        const char* name;
        int32_t colorType;
        Bytes pixels;  // 2 x 1
        Bytes alpha;
        std::vector<uint32_t> colors;
    };
    const Case cases[] = {
        {"palette", PNG_COLOR_TYPE_PALETTE, {0, 1}, {10, 200}, {0xFF0A141Eu, 0xFFC86400u}},
        {"grey", PNG_COLOR_TYPE_GRAY, {7, 200}, {7, 200}, {0xFF070707u, 0xFFC8C8C8u}},
        {"RGB", PNG_COLOR_TYPE_RGB, {1, 2, 3, 9, 8, 7}, {1, 9}, {0xFF010203u, 0xFF090807u}},
        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 4, 9, 8, 7, 6}, {4, 6}, {0x04010203u, 0x06090807u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = ImageWriter::EncodePng(2, 1, c.colorType, 8, c.pixels, palette);
        ImageLoader loader("mask.png", reinterpret_cast<const unsigned char*>(png.data()), png.size());
        for (int32_t kind : {KX2::MASK_ALPHAMASK, KX2::MASK_BITMASK}) {
            std::unique_ptr<KX2::MaskData> mask = loader.CreateMask(kind);
            ASSERT_TRUE(mask);
            EXPECT_EQ(mask->m_Bpp, 8);
            EXPECT_EQ(mask->m_Data, c.alpha);
        }
        std::unique_ptr<KX2::MaskData> colors = loader.CreateMask(KX2::MASK_COLORLUT);
        ASSERT_TRUE(colors);
        EXPECT_EQ(colors->m_Bpp, 32);
        // The colour table is read back as two 32-bit ARGB values.
        const uint32_t* values = reinterpret_cast<const uint32_t*>(colors->m_Data.data());
        EXPECT_EQ(std::vector<uint32_t>(values, values + 2), c.colors);
    }
    KX2Test::ExpectReports reports;
    const std::string png = ImageWriter::EncodePng(1, 1, PNG_COLOR_TYPE_GRAY, 8, {1});
    // A kind the loader does not accept gives null and exactly one report.
    EXPECT_EQ(ImageLoader("m.png", reinterpret_cast<const unsigned char*>(png.data()), png.size()).CreateMask(3),
              nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "Invalid PNG Mask type.");
}

// Pictures written by ImageMagick load with the pixels ImageMagick itself
// decodes from them.
TEST_F(ImageLoaderTest, ImageMagickFilesDecodeAsImageMagickDecodesThem) {
    struct Case {
        const char* file;
        int tolerance;
    };
    // The prefix before the colon selects ImageMagick's output format. JPEG is allowed a
    // difference of 1 per channel; PNG must match exactly.
    const Case cases[] = {{"PNG32:rgba.png", 0}, {"PNG24:rgb.png", 0}, {"quality.jpg", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // "PNG32:rgba.png" gives "rgba.png". For "quality.jpg", find returns npos, npos + 1 wraps
        // to 0, and the whole name is kept.
        const std::string file = std::string(c.file).substr(std::string(c.file).find(':') + 1);
        const std::string draw = std::string("convert -size 37x23 gradient:'#ff0000c0-#2040ff' -fill '#10ff2080' ") +
                                 "-draw 'circle 18,11 18,3' -quality 90 '" + c.file + "' && convert '" + file +
                                 "' -depth 8 rgba:expected.rgba";
        ASSERT_EQ(std::system(draw.c_str()), 0) << "ImageMagick's convert is needed: make test installs it";
        const std::string expected = ReadFile("expected.rgba");
        // Raw RGBA at 8 bits: 37 x 23 x 4 = 3404 bytes.
        ASSERT_EQ(expected.size(), 37u * 23u * 4u);
        ImageLoader loader(file);
        const std::vector<uint32_t> pixels = Decode(loader, false);
        ASSERT_EQ(pixels.size(), 37u * 23u);
        int worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint8_t* rgba = reinterpret_cast<const uint8_t*>(expected.data()) + 4 * i;
            // The loader's pixels are ARGB words and ImageMagick's are RGBA bytes, so each channel
            // is paired by hand before the difference is taken.
            const int channels[4][2] = {{static_cast<int>(pixels[i] >> 16 & 0xFF), rgba[0]},
                                        {static_cast<int>(pixels[i] >> 8 & 0xFF), rgba[1]},
                                        {static_cast<int>(pixels[i] & 0xFF), rgba[2]},
                                        {static_cast<int>(pixels[i] >> 24), rgba[3]}};
            for (const auto& channel : channels) worst = std::max(worst, std::abs(channel[0] - channel[1]));
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

}  // namespace
