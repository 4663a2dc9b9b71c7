/*
 * Encodes pixel buffers into PNG or JPEG bytes in memory and writes byte strings to files.
 * EncodePng checks the buffer length against the row size that the colour type and depth need. It
 * then calls WritePng, which drives libpng with a callback that appends each block to a
 * std::string. EncodeJpeg hands a JpegBuffer to WriteJpeg, which points libjpeg's memory
 * destination at it; the bytes are copied into a string once compression ends. PatternPixels makes
 * deterministic test pictures, and WriteFile stores the result.
 */
#include "tools/imagewriter/ImageWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <jpeglib.h>
#include <png.h>

namespace ImageWriter {

namespace {

// libpng write callback. The io pointer is the output string installed by png_set_write_fn, so
// each block libpng emits is appended in order.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Everything already goes straight into the string, so flushing has nothing to do.
void FlushPng(png_structp) {}

// Nothing with a destructor lives in this frame: libpng may longjmp out of it.
bool WritePng(std::string* out, int32_t width, int32_t height, int32_t colorType, int32_t bitDepth,
              const uint8_t* pixels, size_t rowBytes, const uint8_t* palette, int paletteEntries,
              const uint8_t* trns, int trnsCount, bool interlaced) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error function given, libpng reports errors by longjmp back to this point. The
    // structs are freed and the caller gets false; any bytes already appended stay in out.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendPng, FlushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette bytes are RGB triples, copied into libpng's png_color records. With no entries, no
    // PLTE chunk is set.
    if (colorType == PNG_COLOR_TYPE_PALETTE && paletteEntries > 0) {
        png_color entries[256];
        for (int i = 0; i < paletteEntries; ++i) {
            entries[i].red = palette[3 * i];
            entries[i].green = palette[3 * i + 1];
            entries[i].blue = palette[3 * i + 2];
        }
        png_set_PLTE(png, info, entries, paletteEntries);
    }
    // tRNS bytes act as per-entry alpha and are used only for palette images; every other colour
    // type ignores trns.
    if (colorType == PNG_COLOR_TYPE_PALETTE && trnsCount > 0) png_set_tRNS(png, info, trns, trnsCount, nullptr);
    png_write_info(png, info);
    // For Adam7, png_set_interlace_handling returns the pass count (7). Every pass is fed all
    // rows, and libpng picks out that pass's pixels. Without interlacing there is a single pass.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // Rows are read at rowBytes stride from the start of pixels.
        for (int32_t y = 0; y < height; ++y) png_write_row(png, pixels + rowBytes * static_cast<size_t>(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Owns the memory that libjpeg's memory destination allocates, and frees it when EncodeJpeg
// returns, after the bytes have been copied out.
struct JpegBuffer {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~JpegBuffer() { std::free(data); }
};

// Encodes into buffer; the caller reads buffer.data and buffer.size after the call returns.
void WriteJpeg(JpegBuffer& buffer, int32_t width, int32_t height, int32_t components, const uint8_t* pixels,
               eJpegMarker marker, bool progressive, bool subsampled) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // Errors go to libjpeg's standard error manager; this function has no failure result.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer.data, &buffer.size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    // The colour space has to be set before jpeg_set_defaults, which reads it. Any count other
    // than 1 or 3 is taken as CMYK.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // Quality 100, with quantisation tables limited to baseline range.
    jpeg_set_quality(&cinfo, 100, TRUE);
    // The defaults subsample chroma. Setting every component's factors to 1 keeps full resolution;
    // when subsampled is true the loop body never runs.
    for (int i = 0; i < cinfo.num_components && !subsampled; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    if (progressive) jpeg_simple_progression(&cinfo);
    // Only JFIF output gets the JFIF APP0 header; EXIF and RAW files carry none.
    cinfo.write_JFIF_header = marker == JPEG_JFIF ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // Markers may only be written between jpeg_start_compress and the first scanline. This APP1
    // carries just the Exif identifier, with no further data.
    if (marker == JPEG_EXIF) {
        static const JOCTET exif[] = {'E', 'x', 'i', 'f', 0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes a non-const row pointer but only reads from it. Rows lie width ×
        // components bytes apart.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + rowBytes * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing writes the remaining data and sets buffer.data and buffer.size.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

}  // namespace

// Samples per pixel. Palette, grey and any unknown type fall to the default of 1.
int32_t Channels(int32_t colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

std::string EncodePng(int32_t width, int32_t height, int32_t colorType, int32_t bitDepth,
                      const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette,
                      const std::vector<uint8_t>& trns, bool interlaced) {
    // Bytes per row, rounded up to whole bytes. For width 12, 4-bit palette gives (12·1·4+7)/8 =
    // 6, and 16-bit RGBA gives 96.
    const size_t rowBytes = (static_cast<size_t>(width) * static_cast<size_t>(Channels(colorType)) *
                                 static_cast<size_t>(bitDepth) + 7) / 8;
    std::string out;
    // A buffer shorter than height rows yields an empty string, and so does a libpng failure.
    if (pixels.size() < rowBytes * static_cast<size_t>(height)) return out;
    if (!WritePng(&out, width, height, colorType, bitDepth, pixels.data(), rowBytes, palette.data(),
                  static_cast<int>(palette.size() / 3), trns.data(), static_cast<int>(trns.size()), interlaced)) {
        out.clear();
    }
    return out;
}

std::string EncodeJpeg(int32_t width, int32_t height, int32_t components, const std::vector<uint8_t>& pixels,
                       eJpegMarker marker, bool progressive, bool subsampled) {
    JpegBuffer buffer;
    WriteJpeg(buffer, width, height, components, pixels.data(), marker, progressive, subsampled);
    // The copy is made before buffer's destructor frees libjpeg's memory.
    return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
}

std::vector<uint8_t> PatternPixels(int32_t width, int32_t height, int32_t channels) {
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Row-major with channels interleaved; x=2, y=0, c=1 gives 74+53 = 127. The result
            // holds width·height·channels bytes.
            for (int32_t c = 0; c < channels; ++c) pixels.push_back(static_cast<uint8_t>((x * 37 + y * 91 + c * 53) & 0xFF));
        }
    }
    return pixels;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // True when opening and writing left the stream good; the file closes when out goes out of
    // scope.
    return static_cast<bool>(out);
}

}  // namespace ImageWriter
