#pragma once
// Writes PNG files of every layout through libpng and JPEG files through
// libjpeg, for the tests and the fuzz corpus.

#include <cstdint>
#include <string>
#include <vector>

namespace ImageWriter {

// PNG bytes written by libpng. `pixels` holds the rows as the format stores
// them (16-bit samples big-endian); `palette` is RGB triples, `trns` the
// transparency chunk's bytes.
std::string EncodePng(int32_t width, int32_t height, int32_t colorType, int32_t bitDepth,
                      const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette = {},
                      const std::vector<uint8_t>& trns = {}, bool interlaced = false);

// Samples a pixel of a PNG colour type.
int32_t Channels(int32_t colorType);

enum eJpegMarker : int32_t { JPEG_RAW, JPEG_JFIF, JPEG_EXIF };

// JPEG bytes written by libjpeg from 1 (grey), 3 (RGB) or 4 (CMYK) samples
// a pixel, at full quality and without chroma subsampling unless asked.
std::string EncodeJpeg(int32_t width, int32_t height, int32_t components, const std::vector<uint8_t>& pixels,
                       eJpegMarker marker = JPEG_JFIF, bool progressive = false, bool subsampled = false);

// A picture of simple patterns: `channels` bytes a pixel, every value used.
std::vector<uint8_t> PatternPixels(int32_t width, int32_t height, int32_t channels);

bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace ImageWriter
