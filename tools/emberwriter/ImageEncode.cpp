/*
 * Turns top-row-first RGBA pixels into in-memory TGA or PNG files, and writes a byte vector to
 * disk. The TGA is built by hand. The PNG is streamed through libpng into a Bytes vector by a
 * write callback.
 */
#include "tools/emberwriter/ImageEncode.h"

#include <cstdio>
#include <png.h>

namespace EmberTools {

Bytes EncodeTga32(const unsigned char* rgba, int width, int height)
{
    // This is the 18-byte TGA header: byte 2 = 2 selects uncompressed true-colour, and bytes 12–15
    // hold width and height as 16-bit little-endian values.
    Bytes out(18, 0);
    out[2] = 2;
    out[12] = static_cast<unsigned char>(width);
    out[13] = static_cast<unsigned char>(width >> 8);
    out[14] = static_cast<unsigned char>(height);
    out[15] = static_cast<unsigned char>(height >> 8);
    out[16] = 32;
    out[17] = 0x28;  // top to bottom, 8 alpha bits
    for (int i = 0; i < width * height; ++i) {
        const unsigned char* p = rgba + i * 4;
        // TGA stores BGRA, so red and blue swap: RGBA 10,20,30,40 is written as 30,20,10,40.
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
    return out;
}

namespace {
void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    // The io pointer is the vector registered in EncodePng, so each encoded chunk is appended to
    // it.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}
}  // namespace

Bytes EncodePng(const unsigned char* rgba, int width, int height)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the partial output is then dropped and an empty
    // vector is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba + static_cast<size_t>(y) * width * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace EmberTools
