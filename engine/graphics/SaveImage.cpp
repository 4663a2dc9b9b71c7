/*
 * Writes an image's pixels to a file as PNG, BMP or JPEG, picked by the path's extension, with
 * JPEG for anything else. Each saver turns away a null or empty image and holds a read lock on the
 * pixels for the whole encode. It builds the complete file in memory first and only then hands it
 * to WriteFileAtomically, so a failed encode writes nothing. Rows are read as they lie in memory,
 * four bytes per pixel in blue, green, red, alpha order. The libpng and libjpeg encoders get their
 * errors back through setjmp and longjmp from logging callbacks.
 */
#include "engine/graphics/SaveImage.h"

#include <png.h>
// After the standard headers: libjpeg's header needs FILE and size_t.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csetjmp>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Log.h"
#include "engine/graphics/ImageData.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/FileSystem.h"

namespace KX2 {

namespace {

// Holds a read-only lock for its scope.
class ReadLock {
public:
    // The result of Lock is kept so the destructor unlocks only a lock that succeeded.
    explicit ReadLock(ImageData& data) : m_Data(data), m_Locked(data.Lock(true)) {}
    ~ReadLock() {
        if (m_Locked) m_Data.Unlock();
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    bool IsLocked() const { return m_Locked; }

private:
    ImageData& m_Data;
    bool m_Locked;
};

// Lowest byte first; for example, 54 in 4 bytes appends 0x36, 0, 0, 0.
void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Bytes of a row as they lie in memory: blue, green, red, alpha.
const uint8_t* RowBytes(ImageData& data, int32_t y) {
    return reinterpret_cast<const uint8_t*>(data.GetPixelAddress(0, y));
}

// libpng's write callback appends each chunk to the std::string that EncodePng registers as the io
// pointer.
void WritePng(png_structp png, png_bytep bytes, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), length);
}

void FlushPng(png_structp) {}

// libpng's error handler must not return, so after logging it jumps back to the setjmp in
// EncodePng.
void PngError(png_structp png, png_const_charp message) {
    KX2_LOG(LOG_ERROR, "PNG writer: %s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp message) { KX2_LOG(LOG_WARNING, "PNG writer: %s", message); }

// Rows go through `row`, a copy with the alpha made opaque: the image data
// is never written.
bool EncodePng(ImageData& data, std::vector<uint8_t>& row, std::string& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngError, &PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Any libpng error after this point lands here, and the structs are freed before returning
    // false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const int32_t width = data.GetWidth();
    const int32_t height = data.GetHeight();
    png_set_write_fn(png, &out, &WritePng, &FlushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows handed over are in blue-green-red-alpha order, and this tells libpng to swap them
    // into the file's RGBA order.
    png_set_bgr(png);
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(row.data(), RowBytes(data, y), row.size());
        // Every fourth byte from index 3 is alpha; a 2-pixel row sets bytes 3 and 7 to 0xFF.
        for (size_t alpha = 3; alpha < row.size(); alpha += 4) row[alpha] = 0xFF;
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// manager must stay the first member: JpegErrorExit casts compressor->err back to JpegErrors to
// find jump.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The library's own error exit would end the process.
void JpegErrorExit(j_common_ptr compressor) {
    char message[JMSG_LENGTH_MAX];
    (*compressor->err->format_message)(compressor, message);
    KX2_LOG(LOG_ERROR, "JPEG writer: %s", message);
    std::longjmp(reinterpret_cast<JpegErrors*>(compressor->err)->jump, 1);
}

// Warnings and trace messages are dropped.
void JpegQuiet(j_common_ptr) {}

bool EncodeJpeg(ImageData& data, int quality, std::string& out) {
    jpeg_compress_struct compressor;
    JpegErrors errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    compressor.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &JpegErrorExit;
    errors.manager.output_message = &JpegQuiet;
    // Errors from create through finish come back here; the output buffer may already be allocated
    // and is freed.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&compressor);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&compressor);
    jpeg_mem_dest(&compressor, &buffer, &size);
    const JDIMENSION width = static_cast<JDIMENSION>(data.GetWidth());
    const JDIMENSION height = static_cast<JDIMENSION>(data.GetHeight());
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so that field has to be set before this call.
    jpeg_set_defaults(&compressor);
    compressor.optimize_coding = TRUE;
    compressor.smoothing_factor = 0;
    jpeg_simple_progression(&compressor);
    // A 1x1 sampling factor on all three components means the colour channels are not subsampled.
    for (int i = 0; i < 3; ++i) {
        compressor.comp_info[i].h_samp_factor = 1;
        compressor.comp_info[i].v_samp_factor = 1;
    }
    jpeg_set_quality(&compressor, quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    // The whole image is buffered at width*3 bytes per row, in the image pool that
    // jpeg_destroy_compress releases.
    JSAMPARRAY rows = (*compressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&compressor), JPOOL_IMAGE,
                                                      width * 3, height);
    for (JDIMENSION y = 0; y < height; ++y) {
        const uint8_t* source = RowBytes(data, static_cast<int32_t>(y));
        for (JDIMENSION x = 0; x < width; ++x) {
            // BGRA in memory becomes RGB: source byte 2 is red and byte 0 is blue; alpha is
            // dropped.
            rows[y][x * 3] = source[x * 4 + 2];
            rows[y][x * 3 + 1] = source[x * 4 + 1];
            rows[y][x * 3 + 2] = source[x * 4];
        }
    }
    // jpeg_write_scanlines can accept fewer rows than offered, so it is called until next_scanline
    // reaches the height.
    while (compressor.next_scanline < height)
        jpeg_write_scanlines(&compressor, rows + compressor.next_scanline, height - compressor.next_scanline);
    jpeg_finish_compress(&compressor);
    out.assign(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&compressor);
    std::free(buffer);
    return true;
}

bool HasPixels(const ImageData& data) { return data.GetWidth() > 0 && data.GetHeight() > 0; }

}  // namespace

// The extension is compared as given, so "PNG" or "jpg" both fall through to JPEG at quality 0.8.
bool SaveImage(const std::string& path, const boost::shared_ptr<ImageData>& data) {
    CreateDirectoryPath(GetDirectoryOnly(path));
    const std::string extension = GetFileExtension(path);
    if (extension == "png") return SaveImagePNG(path, data);
    if (extension == "bmp") return SaveImageBMP(path, data);
    return SaveImageJPEG(path, 0.8f, data);
}

bool SaveImagePNG(const std::string& path, const boost::shared_ptr<ImageData>& data) {
    if (!data || !HasPixels(*data)) return false;
    ReadLock lock(*data);
    if (!lock.IsLocked()) return false;
    std::vector<uint8_t> row(static_cast<size_t>(data->GetWidth()) * 4);
    std::string bytes;
    return EncodePng(*data, row, bytes) && WriteFileAtomically(path, bytes);
}

bool SaveImageBMP(const std::string& path, const boost::shared_ptr<ImageData>& data) {
    if (!data || !HasPixels(*data)) return false;
    ReadLock lock(*data);
    if (!lock.IsLocked()) return false;
    const uint32_t width = static_cast<uint32_t>(data->GetWidth());
    const uint32_t height = static_cast<uint32_t>(data->GetHeight());
    // For example, 640x480 gives 1,228,800 bytes. With 4-byte pixels every row is already a
    // multiple of four, so no padding is needed.
    const uint32_t imageSize = width * height * 4;
    std::string bytes = "BM";
    AppendLittleEndian(bytes, 54 + imageSize, 4);
    AppendLittleEndian(bytes, 0, 4);
    // The pixel data starts after the 14-byte file header and the 40-byte info header.
    AppendLittleEndian(bytes, 54, 4);
    AppendLittleEndian(bytes, 40, 4);
    AppendLittleEndian(bytes, width, 4);
    AppendLittleEndian(bytes, height, 4);
    AppendLittleEndian(bytes, 1, 2);
    AppendLittleEndian(bytes, 32, 2);
    // Compression 0 means uncompressed, and 32 bits per pixel stores the alpha byte unchanged.
    AppendLittleEndian(bytes, 0, 4);
    AppendLittleEndian(bytes, imageSize, 4);
    // These are the horizontal and vertical resolution fields, followed by zero palette and zero
    // important colours.
    AppendLittleEndian(bytes, 3780, 4);
    AppendLittleEndian(bytes, 3780, 4);
    AppendLittleEndian(bytes, 0, 4);
    AppendLittleEndian(bytes, 0, 4);
    // A positive height marks the rows as bottom-up, so y runs from height-1 down to 0.
    for (uint32_t y = height; y-- > 0;)
        bytes.append(reinterpret_cast<const char*>(RowBytes(*data, static_cast<int32_t>(y))), width * 4);
    return WriteFileAtomically(path, bytes);
}

bool SaveImageJPEG(const std::string& path, float quality, const boost::shared_ptr<ImageData>& data) {
    if (!data || !HasPixels(*data)) return false;
    ReadLock lock(*data);
    if (!lock.IsLocked()) return false;
    // For example, 0.8 becomes lround(80.0) = 80, while 1.5 gives 150 and is clamped to 100.
    const int q = std::clamp(static_cast<int>(std::lround(quality * 100.0f)), 0, 100);
    std::string bytes;
    return EncodeJpeg(*data, q, bytes) && WriteFileAtomically(path, bytes);
}

}  // namespace KX2
