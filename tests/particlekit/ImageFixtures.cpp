/*
 * Builds tiny encoded images in memory, each paired with the RGBA bytes the kit's readers must
 * decode it to. TGA, DDS and PSD files are assembled byte by byte from header helpers that write
 * little- or big-endian fields. PNG, JPEG and JPEG 2000 files come from libpng, libjpeg and
 * OpenJPEG, whose outputs land in byte vectors through callbacks or a memory destination. All()
 * gathers the fixtures into one vector. Expected pixels are four bytes each, rows from the top,
 * left to right.
 */
#include "ImageFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

namespace ImageFixtures {
namespace {

// Put16 and Put32 append little-endian fields, least significant byte first, as TGA and DDS
// headers store them. PutBe16 and PutBe32 below append the big-endian fields PSD uses.
void Put16(Bytes& b, int v) { b.insert(b.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}); }
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutBe16(Bytes& b, int v) { b.insert(b.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}); }
void PutBe32(Bytes& b, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Writes the 18-byte TGA header in order: id length 0, colour map type (1 only when a map length
// is given), image type, map first index 0, map length, map entry bits, x and y origin 0, width,
// height, pixel depth and descriptor. In the descriptor, bit 5 (0x20) means top-down, bit 4 (0x10)
// right-to-left, and the low bits count alpha bits.
Bytes TgaHeader(int type, int width, int height, int depth, int descriptor, int mapLength = 0, int mapBits = 0)
{
    Bytes h = {0, static_cast<unsigned char>(mapLength ? 1 : 0), static_cast<unsigned char>(type)};
    Put16(h, 0);
    Put16(h, mapLength);
    h.push_back(static_cast<unsigned char>(mapBits));
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, width);
    Put16(h, height);
    h.push_back(static_cast<unsigned char>(depth));
    h.push_back(static_cast<unsigned char>(descriptor));
    return h;
}

// a is taken by value, so the caller's header is left untouched and the copy is returned extended.
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes the "DDS " magic and then the 124-byte header: flags, height before width, pitch or
// linear size, zero depth and mip count, and 11 reserved fields. Next come the 32-byte pixel
// format (size, flags, FourCC, bit count and RGBA masks) and five zero caps fields, 128 bytes in
// all. fourCC must point to at least four bytes, because exactly four are copied.
Bytes DdsHeader(int width, int height, uint32_t flags, uint32_t linear, uint32_t pfFlags, const char* fourCC,
                uint32_t bits = 0, uint32_t r = 0, uint32_t g = 0, uint32_t b = 0, uint32_t a = 0)
{
    Bytes h = {'D', 'D', 'S', ' '};
    Put32(h, 124);
    Put32(h, flags);
    Put32(h, static_cast<uint32_t>(height));
    Put32(h, static_cast<uint32_t>(width));
    Put32(h, linear);
    Put32(h, 0);  // depth
    Put32(h, 0);  // mipmaps
    for (int i = 0; i < 11; ++i)
        Put32(h, 0);
    Put32(h, 32);
    Put32(h, pfFlags);
    h.insert(h.end(), fourCC, fourCC + 4);
    for (uint32_t v : {bits, r, g, b, a})
        Put32(h, v);
    for (int i = 0; i < 5; ++i)
        Put32(h, 0);
    return h;
}

// Writes the 26-byte PSD header, all big-endian: the 8BPS signature, version 1, six reserved
// zeros, then channels, height, width, depth and colour mode.
Bytes PsdHeader(int channels, int height, int width, int depth, int mode)
{
    Bytes h = {'8', 'B', 'P', 'S'};
    PutBe16(h, 1);
    h.insert(h.end(), 6, 0);
    PutBe16(h, channels);
    PutBe32(h, static_cast<uint32_t>(height));
    PutBe32(h, static_cast<uint32_t>(width));
    PutBe16(h, depth);
    PutBe16(h, mode);
    return h;
}

// A PSD without colour data, resources or layers; run-length data get their
// row byte counts (zero: the reader does not use them).
Bytes Psd(int channels, int height, int width, int depth, int mode, bool rle, const Bytes& data)
{
    Bytes b = PsdHeader(channels, height, width, depth, mode);
    // Three zero lengths mean empty colour-mode data, empty image resources and an empty
    // layer-and-mask section.
    for (int i = 0; i < 3; ++i)
        Put32(b, 0);
    // Compression 1 is run-length (PackBits) and 0 is raw.
    PutBe16(b, rle ? 1 : 0);
    if (rle)
        b.insert(b.end(), static_cast<size_t>(channels * height * 2), 0);
    return Cat(b, data);
}

// This is the libpng write callback. The io pointer registered by png_set_write_fn is the output
// vector, so each encoded chunk is appended to it.
void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// There is nothing to flush, because the output is already in memory.
void NoFlush(png_structp) {}

// rows: raw sample bytes per row in the file's own layout.
Bytes Png(int width, int height, int depth, int colourType, const std::vector<Bytes>& rows,
          const std::vector<png_color>& palette = {}, const Bytes& trns = {}, const png_color_16* trnsColour = nullptr)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPng, NoFlush);
    png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // tRNS takes either alpha values for palette entries (trns) or one colour key (trnsColour) for
    // grey or RGB images. For a colour key, a null alpha array is passed.
    if (!trns.empty() || trnsColour)
        png_set_tRNS(png, info, trns.empty() ? nullptr : trns.data(), static_cast<int>(trns.size()), trnsColour);
    png_write_info(png, info);
    // Each row must already hold packed samples. For example, at 2 bits, three palette indices
    // share one byte.
    for (const Bytes& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Encodes a uniform grey image at quality 100. The fixture expects every pixel back at exactly
// that value.
Bytes JpegGrey(int width, int height, int value)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates buffer and sets size as compression proceeds. The bytes are copied
    // out below, and the buffer is released with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // jpeg_set_defaults reads in_color_space, so the colour space has to be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(static_cast<size_t>(width), static_cast<unsigned char>(value));
    // The same row buffer is fed for every scanline.
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// In-memory target for an OpenJPEG output stream. Seeks can move position back, and writes then
// overwrite or extend from there.
struct OpjSink {
    Bytes bytes;
    size_t position = 0;
};
OPJ_SIZE_T OpjWrite(void* src, OPJ_SIZE_T count, void* user)
{
    auto* sink = static_cast<OpjSink*>(user);
    // The vector grows only when a write reaches past its end, so rewriting earlier bytes after a
    // seek back overwrites them in place. If the position was skipped beyond the end, resize fills
    // the gap with zeros.
    if (sink->bytes.size() < sink->position + count)
        sink->bytes.resize(sink->position + count);
    std::memcpy(sink->bytes.data() + sink->position, src, count);
    sink->position += count;
    return count;
}
OPJ_OFF_T OpjSkip(OPJ_OFF_T count, void* user)
{
    // A skip only moves the position. Bytes are created only by a later write.
    static_cast<OpjSink*>(user)->position += static_cast<size_t>(count);
    return count;
}
OPJ_BOOL OpjSeek(OPJ_OFF_T offset, void* user)
{
    static_cast<OpjSink*>(user)->position = static_cast<size_t>(offset);
    return OPJ_TRUE;
}

// Lossless JP2 of `components` planes of `precision` bits; samples pixel by pixel.
Bytes Jp2(int width, int height, int components, int precision, const std::vector<int>& samples)
{
    // Each component is at full resolution (dx = dy = 1) and has the requested precision.
    std::vector<opj_image_cmptparm_t> parms(static_cast<size_t>(components));
    for (auto& p : parms) {
        p.dx = p.dy = 1;
        p.w = width;
        p.h = height;
        p.prec = precision;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(components), parms.data(),
                                          components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    image->x1 = width;
    image->y1 = height;
    for (int c = 0; c < components; ++c)
        for (int i = 0; i < width * height; ++i)
            image->comps[c].data[i] = samples[static_cast<size_t>(i * components + c)];
    // In a two- or four-component image, the last plane is marked as alpha.
    if (components == 2 || components == 4)
        image->comps[components - 1].alpha = 1;
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One resolution means no wavelet decomposition levels, so images as small as 1 × 1 can be
    // encoded.
    parameters.numresolution = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_setup_encoder(codec, &parameters, image);
    OpjSink out;
    // 65536 is the stream buffer size, and OPJ_FALSE makes it an output stream.
    opj_stream_t* stream = opj_stream_create(65536, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, OpjWrite);
    opj_stream_set_skip_function(stream, OpjSkip);
    opj_stream_set_seek_function(stream, OpjSeek);
    opj_start_compress(codec, image, stream);
    opj_encode(codec, stream);
    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return out.bytes;
}

}  // namespace

std::vector<Fixture> All()
{
    std::vector<Fixture> f;
    // Bottom-to-top 24-bit: the last stored row is the top one.
    f.push_back({"tga 24 bottom-up", Cat(TgaHeader(2, 2, 2, 24, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 2, 2,
                 {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}});
    // Descriptor 0x38 sets top-down, right-to-left and 8 alpha bits. The stored BGRA pixels
    // 1,2,3,4 and 5,6,7,8 come out right pixel first, as RGBA 7,6,5,8 and 3,2,1,4.
    f.push_back({"tga 32 top-down right-left",
                 Cat(TgaHeader(2, 2, 1, 32, 0x38), {1, 2, 3, 4, 5, 6, 7, 8}), 2, 1, {7, 6, 5, 8, 3, 2, 1, 4}});
    // A run of 4 crosses the end of the first 3-pixel row; then 2 literals.
    f.push_back({"tga rle run across rows", Cat(TgaHeader(10, 3, 2, 24, 0x20), {0x83, 10, 20, 30, 0x01, 1, 1, 1, 2, 2, 2}),
                 3, 2, {30, 20, 10, 255, 30, 20, 10, 255, 30, 20, 10, 255, 30, 20, 10, 255, 1, 1, 1, 255, 2, 2, 2, 255}});
    // A colour map of two 24-bit BGR entries, 1,2,3 and 4,5,6, is followed by indices 1 and 0. So
    // the left pixel takes entry 1 as RGB 6,5,4.
    f.push_back({"tga colour map 24", Cat(TgaHeader(1, 2, 1, 8, 0x20, 2, 24), {1, 2, 3, 4, 5, 6, 1, 0}), 2, 1,
                 {6, 5, 4, 255, 3, 2, 1, 255}});
    // A grey sample is copied into red, green and blue, with opaque alpha.
    f.push_back({"tga grey", Cat(TgaHeader(3, 1, 1, 8, 0x20), {77}), 1, 1, {77, 77, 77, 255}});
    // Five-bit channels widen by repeating their bits: 31 gives 255, 1 gives 8.
    f.push_back({"tga 16", Cat(TgaHeader(2, 2, 1, 16, 0x20), {0x1F, 0x7C, 0x21, 0x04}), 2, 1,
                 {255, 0, 255, 255, 8, 8, 8, 255}});

    // DXT1, c0 = 0x0000 <= c1 = 0xFFFF (white, not 248, 252, 248): index 2 is the
    // mean, index 3 transparent.
    f.push_back({"dds dxt1 transparent", Cat(DdsHeader(2, 1, 0x1007, 0, 4, "DXT1"), {0, 0, 0xFF, 0xFF, 0x0E, 0, 0, 0}),
                 2, 1, {127, 127, 127, 255, 170, 170, 170, 0}});
    // DXT5 with a0 = 255, a1 = 0: the first eight pixels take indices 0 to 7.
    {
        // With both colour endpoints 0xFFFF, every colour index gives white. The alpha indices are
        // 3-bit fields packed little-endian: 0x88, 0xC6 and 0xFA give 0, 1, 2 and so on. Since a0
        // > a1, the eight-step scale applies, and index 2 is (6 × 255 + 0) / 7 ≈ 219.
        Bytes block = {255, 0, 0x88, 0xC6, 0xFA, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        Bytes rgba;
        for (int a : {255, 0, 219, 182, 146, 109, 73, 36})
            rgba.insert(rgba.end(), {255, 255, 255, static_cast<unsigned char>(a)});
        f.push_back({"dds dxt5 alpha steps", Cat(DdsHeader(4, 2, 0x1007, 0, 4, "DXT5"), block), 4, 2, rgba});
    }
    // DXT2 premultiplied: a colour of 136 under an alpha of 136 divides back to 255.
    f.push_back({"dds dxt2 premultiplied",
                 Cat(DdsHeader(1, 1, 0x1007, 0, 4, "DXT2"), {8, 0, 0, 0, 0, 0, 0, 0, 0x51, 0x8C, 0x51, 0x8C, 0, 0, 0, 0}),
                 1, 1, {255, 255, 255, 136}});
    // A1R5G5B5: alpha is 0 or 255 only.
    f.push_back({"dds 1-bit alpha",
                 Cat(DdsHeader(2, 1, 0x100F, 4, 0x41, "\0\0\0\0", 16, 0x7C00, 0x3E0, 0x1F, 0x8000),
                     {0x1F, 0xFC, 0xE0, 0x03}),
                 2, 1, {255, 0, 255, 255, 0, 255, 0, 0}});

    // PSD RGB, run-length encoded, 2 x 1.
    f.push_back({"psd rle rgb", Psd(3, 1, 2, 8, 3, true, {0xFF, 10, 0x01, 20, 21, 0xFF, 30}), 2, 1,
                 {10, 20, 30, 255, 10, 21, 30, 255}});
    // PackBits: the header 128 does nothing; 16-bit runs count bytes, not samples.
    f.push_back({"psd rle no-op header", Psd(1, 1, 3, 8, 1, true, {0x80, 0x02, 1, 2, 3}), 3, 1,
                 {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}});
    // 0xFF repeats the next byte twice, giving the sample 0xABAB. 0x01 then copies two bytes, 0x12
    // 0x34. Only the top byte of each sample is kept.
    f.push_back({"psd 16-bit rle", Psd(1, 1, 2, 16, 1, true, {0xFF, 0xAB, 0x01, 0x12, 0x34}), 2, 1,
                 {0xAB, 0xAB, 0xAB, 255, 0x12, 0x12, 0x12, 255}});
    // Raw big-endian samples 0x1234 and 0xABCD keep only their top bytes.
    f.push_back({"psd 16-bit grey", Psd(1, 1, 2, 16, 1, false, {0x12, 0x34, 0xAB, 0xCD}), 2, 1,
                 {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}});
    // Red, green and blue are the first three channels scaled by the fourth over 255: 200 × 128 /
    // 255 ≈ 100, then 50 and 25.
    f.push_back({"psd cmyk", Psd(4, 1, 1, 8, 4, false, {200, 100, 50, 128}), 1, 1, {100, 50, 25, 255}});
    {
        // Built by hand because Psd() writes an empty colour-mode section, and here that section
        // holds the palette.
        Bytes b = PsdHeader(1, 1, 2, 8, 2);
        Put32(b, 0);
        b.back() = 6;  // two colours: reds, greens, blues
        b.insert(b.end(), {1, 2, 3, 4, 5, 6});
        // Empty resources and layer sections, raw compression, then the index bytes 1 and 0. Index
        // 1 takes the second red, green and blue: 2, 4, 6.
        Put32(b, 0);
        Put32(b, 0);
        PutBe16(b, 0);
        b.insert(b.end(), {1, 0});
        f.push_back({"psd indexed", b, 2, 1, {2, 4, 6, 255, 1, 3, 5, 255}});
    }

    // 0x24 packs the 2-bit indices 0, 2 and 1, from the high bits down.
    f.push_back({"png palette 2-bit", Png(3, 1, 2, PNG_COLOR_TYPE_PALETTE, {{0x24}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
                 3, 1, {1, 2, 3, 255, 7, 8, 9, 255, 4, 5, 6, 255}});
    f.push_back({"png palette 8-bit", Png(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {{1, 0}}, {{1, 2, 3}, {4, 5, 6}}), 2, 1,
                 {4, 5, 6, 255, 1, 2, 3, 255}});
    // 4-bit samples widen by repeating the nibble: 15 gives 255 and 1 gives 17.
    f.push_back({"png grey 4-bit", Png(2, 1, 4, PNG_COLOR_TYPE_GRAY, {{0xF1}}), 2, 1, {255, 255, 255, 255, 17, 17, 17, 255}});
    {
        // The colour key 10, 20, 30 makes exactly that pixel transparent. The other pixel stays
        // opaque.
        png_color_16 key = {};
        key.red = 10;
        key.green = 20;
        key.blue = 30;
        f.push_back({"png rgb trns", Png(2, 1, 8, PNG_COLOR_TYPE_RGB, {{10, 20, 30, 1, 2, 3}}, {}, {}, &key), 2, 1,
                     {10, 20, 30, 0, 1, 2, 3, 255}});
    }
    // Each 16-bit sample keeps its high byte: 0x12, 0x56, 0x9A, 0xDE.
    f.push_back({"png rgba 16-bit", Png(1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}}),
                 1, 1, {0x12, 0x56, 0x9A, 0xDE}});
    // The grey value fills the three colour channels, and the second sample is alpha.
    f.push_back({"png grey alpha", Png(1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{40, 50}}), 1, 1, {40, 40, 40, 50}});

    {
        Bytes rgba;
        for (int i = 0; i < 64; ++i)
            rgba.insert(rgba.end(), {128, 128, 128, 255});
        f.push_back({"jfif jpeg grey", JpegGrey(8, 8, 128), 8, 8, rgba});
    }
    {
        // Six RGB pixels in a 3 × 2 image, each expected back unchanged with opaque alpha.
        const std::vector<int> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
        Bytes rgba;
        for (int i = 0; i < 6; ++i)
            rgba.insert(rgba.end(), {static_cast<unsigned char>(rgb[i * 3]), static_cast<unsigned char>(rgb[i * 3 + 1]),
                                     static_cast<unsigned char>(rgb[i * 3 + 2]), 255});
        f.push_back({"jpeg 2000", Jp2(3, 2, 3, 8, rgb), 3, 2, rgba});
    }
    // Four components are RGBA, not grey; 16-bit samples keep their top byte.
    f.push_back({"jpeg 2000 rgba", Jp2(2, 1, 4, 8, {10, 20, 30, 40, 50, 60, 70, 0}), 2, 1,
                 {10, 20, 30, 40, 50, 60, 70, 0}});
    // Only the top byte of each 16-bit sample is kept, so 0x1234 gives 0x12.
    f.push_back({"jpeg 2000 grey 16-bit", Jp2(2, 1, 1, 16, {0x1234, 0xABCD}), 2, 1,
                 {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}});
    // Two components are grey plus alpha. At 4 bits, 15 widens to 255 and 1 to 17.
    f.push_back({"jpeg 2000 grey alpha 4-bit", Jp2(1, 1, 2, 4, {15, 1}), 1, 1, {255, 255, 255, 17}});
    return f;
}

}  // namespace ImageFixtures
