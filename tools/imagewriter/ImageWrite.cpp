// imagewrite FOLDER
// writes small PNG and JPEG files of every layout a decoder meets into the
// folder: the seeds of the image fuzz corpus.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/imagewriter/ImageWriter.h"

namespace {

// One PNG seed: the file name inside the folder, plus the colour type, bit depth and interlace
// flag passed on to EncodePng.
struct PngSeed {
    const char* name;
    int32_t colorType, bitDepth;
    bool interlaced;
};

// Nine layouts: palette at 8 and 4 bits, grey at 8 and 16 bits, grey with alpha, RGB, RGBA at 8
// and 16 bits, and Adam7-interlaced RGBA.
const PngSeed kPngSeeds[] = {
    {"palette8.png", PNG_COLOR_TYPE_PALETTE, 8, false},
    {"palette4.png", PNG_COLOR_TYPE_PALETTE, 4, false},
    {"grey8.png", PNG_COLOR_TYPE_GRAY, 8, false},
    {"grey16.png", PNG_COLOR_TYPE_GRAY, 16, false},
    {"greyalpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
    {"rgb.png", PNG_COLOR_TYPE_RGB, 8, false},
    {"rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
    {"rgba16.png", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
    {"interlaced.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
};

// One JPEG seed; components selects grey (1), RGB (3) or CMYK (4) inside EncodeJpeg.
struct JpegSeed {
    const char* name;
    int32_t components;
    ImageWriter::eJpegMarker marker;
    bool progressive, subsampled;
};

const JpegSeed kJpegSeeds[] = {
    {"grey.jpg", 1, ImageWriter::JPEG_JFIF, false, false},
    {"rgb.jpg", 3, ImageWriter::JPEG_JFIF, false, true},
    {"exif.jpg", 3, ImageWriter::JPEG_EXIF, false, false},
    {"progressive.jpg", 3, ImageWriter::JPEG_JFIF, true, true},
    {"cmyk.jpg", 4, ImageWriter::JPEG_JFIF, false, false},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: imagewrite FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const int32_t width = 12, height = 10;
    // Sixteen RGB triples (48 bytes), so palette indices have to stay below 16.
    const std::vector<uint8_t> palette = ImageWriter::PatternPixels(16, 1, 3);
    bool ok = true;
    for (const PngSeed& seed : kPngSeeds) {
        // Wide enough for every sample size; the writer takes what it needs.
        std::vector<uint8_t> pixels = ImageWriter::PatternPixels(width * 2, height, ImageWriter::Channels(seed.colorType));
        if (seed.colorType == PNG_COLOR_TYPE_PALETTE) {
            // Palette samples are indices. At 8 bits, masking with 0x0F keeps each index in 0..15.
            // At 4 bits a byte packs two indices, and 0x11 leaves each nibble at 0 or 1, inside
            // the 16 entries.
            for (uint8_t& index : pixels) index &= seed.bitDepth == 8 ? 0x0F : 0x11;
        }
        // Only palette images use this tRNS chunk, which gives the first three palette entries
        // alpha 0, 128 and 255.
        const std::vector<uint8_t> trns = {0, 128, 255};
        // WriteFile runs before the &&, so one failed file never skips the later seeds; ok only
        // records that some write failed.
        ok = ImageWriter::WriteFile(folder + seed.name,
                                    ImageWriter::EncodePng(width, height, seed.colorType, seed.bitDepth, pixels,
                                                           palette, trns, seed.interlaced)) &&
             ok;
    }
    for (const JpegSeed& seed : kJpegSeeds) {
        // Each JPEG seed gets exactly width × height × components bytes, one byte per sample.
        const std::vector<uint8_t> pixels = ImageWriter::PatternPixels(width, height, seed.components);
        ok = ImageWriter::WriteFile(folder + seed.name,
                                    ImageWriter::EncodeJpeg(width, height, seed.components, pixels, seed.marker,
                                                            seed.progressive, seed.subsampled)) &&
             ok;
    }
    // Exit status 1 means at least one file failed; 2 means bad usage.
    return ok ? 0 : 1;
}
