#pragma once
// The decoder records of ImageLoader, shared by its PNG and JPEG halves only.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/io/ImageLoader.h"

namespace KX2 {

// The first four bytes of the PNG signature.
bool IsPngSignature(const unsigned char* head);

void Png_ReadFromMemory(png_structp png, png_bytep data, png_size_t length);
void Jpeg_SetMemorySource(j_decompress_ptr cinfo, const unsigned char* data, size_t size);
boolean Jpeg_FillInputBuffer(j_decompress_ptr cinfo);
void Jpeg_SkipInputData(j_decompress_ptr cinfo, long count);
void Jpeg_ErrorExit(j_common_ptr cinfo);

struct ImageLoader::PngDecoder {
    PngDecoder() = default;
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    bool GetSize(int32_t& width, int32_t& height) const;
    uint64_t RemainingBytes() const { return static_cast<uint64_t>(memoryEnd - memory); }

    png_structp png = nullptr;
    png_infop info = nullptr;
    // The unread part of a memory block.
    const unsigned char* memory = nullptr;
    const unsigned char* memoryEnd = nullptr;
    // The header, read by Preload.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    // The decoded layout: bits per pixel after the alpha swap.
    int pixelDepth = 0;
    int colorType = 0;
    png_byte palette[256][3] = {};
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
};

struct ImageLoader::JpegDecoder {
    struct ErrorManager {
        jpeg_error_mgr pub;
        std::jmp_buf jump;
    };

    JpegDecoder() = default;
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    bool GetSize(int32_t& width, int32_t& height) const;

    jpeg_decompress_struct cinfo = {};
    ErrorManager err = {};
    bool created = false;
    JSAMPARRAY rows = nullptr;
    // The header after start of decompression.
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    int components = 0;
    // Adobe's CMYK is stored inverted.
    bool invertedCmyk = false;
};

}  // namespace KX2
