// The readers that decode through Debian's libraries. libjpeg and libpng report
// fatal errors by longjmp, so nothing with a destructor lives in the frames
// between their setjmp and the library calls.
#include "particlekit/BitmapIO.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <openjpeg.h>
#include <png.h>

namespace CBitmapIO {
namespace {

// The error manager comes first, so the cinfo->err pointer libjpeg passes back can be cast to the
// whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// The source manager likewise comes first. gotData records whether any byte was read, so empty
// input fails differently from truncated input.
struct JpegSource {
    jpeg_source_mgr base;
    CFile* file;
    bool gotData;
    JOCTET buffer[16384];
};

// libjpeg's fatal errors jump back to the setjmp in DecodeJpeg instead of exiting.
void JpegFail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void JpegSilent(j_common_ptr) {}

// Warnings are about damaged data (a marker inside the data, a missing end,
// scans out of order): such a picture is refused, and at once.
void JpegWarningFails(j_common_ptr cinfo, int level)
{
    // Level −1 is a warning; levels of zero and above are trace messages and are ignored.
    if (level < 0)
        JpegFail(cinfo);
}

void JpegInit(j_decompress_ptr) {}

// Refills up to 16 KiB from the file and returns TRUE. Empty input is a fatal error and truncated
// input a warning, and both end in JpegFail's jump.
boolean JpegFill(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    int got = src->file->Read(src->buffer, sizeof src->buffer);
    if (got <= 0) {
        if (!src->gotData)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // The warning refuses the picture; the end-of-image marker keeps the
        // library's state sound until it does.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    } else {
        src->gotData = true;
    }
    src->base.next_input_byte = src->buffer;
    src->base.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

// Consumes whole buffers, refilling as needed, then moves within the last one. Running out of data
// ends in JpegFill's jump, so the loop cannot spin at the end of the file.
void JpegSkip(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    while (count > static_cast<long>(src->base.bytes_in_buffer)) {
        count -= static_cast<long>(src->base.bytes_in_buffer);
        JpegFill(cinfo);
    }
    if (count > 0) {
        src->base.next_input_byte += count;
        src->base.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

void JpegTerm(j_decompress_ptr) {}

// What libjpeg may allocate for one picture: the coefficients of a
// progressive picture are held whole, two bytes each.
constexpr long kJpegMemory = 512L << 20;

// Whether the header's size is acceptable and the file long enough for it.
// With Huffman coding every 8 x 8 block costs at least one bit in each scan
// that covers it, and a scan covers every block of its components.
bool JpegCanHold(j_decompress_ptr cinfo, CFile* file)
{
    // Sides beyond kMaxSide are refused before anything is decoded. Arithmetic-coded pictures have
    // no per-block minimum, so they pass without the length check.
    if (cinfo->image_width > static_cast<JDIMENSION>(kMaxSide) || cinfo->image_height > static_cast<JDIMENSION>(kMaxSide))
        return false;
    if (cinfo->arith_code)
        return true;
    // The smallest component sets the bound, since every scan covers at least one component.
    // Example: a 16384 × 16384 grey picture has 2048 × 2048 blocks and needs at least 524288 bytes
    // left.
    uint64_t blocks = UINT64_MAX;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& component = cinfo->comp_info[c];
        blocks = std::min<uint64_t>(blocks, static_cast<uint64_t>(component.width_in_blocks) * component.height_in_blocks);
    }
    // Bytes still in libjpeg's buffer count too, because the file position already lies past them.
    const int64_t left = static_cast<int64_t>(file->GetSize()) - file->Tell() +
                         static_cast<int64_t>(cinfo->src->bytes_in_buffer);
    return static_cast<int64_t>((blocks + 7) / 8) <= left;
}

// Returns false on any failure; the image is filled only on success.
bool DecodeJpeg(CImage& image, CFile* file, jpeg_decompress_struct* cinfo, JpegError* err, JpegSource* src)
{
    cinfo->err = jpeg_std_error(&err->base);
    err->base.error_exit = JpegFail;
    err->base.output_message = JpegSilent;
    err->base.emit_message = JpegWarningFails;
    // From here on, any fatal error, warning or short read returns to this branch, which destroys
    // the decompressor and returns false; only plain values live in this frame.
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    src->file = file;
    src->gotData = false;
    src->base.init_source = JpegInit;
    src->base.fill_input_buffer = JpegFill;
    src->base.skip_input_data = JpegSkip;
    src->base.resync_to_restart = jpeg_resync_to_restart;
    src->base.term_source = JpegTerm;
    src->base.bytes_in_buffer = 0;
    src->base.next_input_byte = nullptr;
    cinfo->src = &src->base;
    // With TRUE, a stream holding tables but no image becomes a fatal error instead of a return
    // code.
    jpeg_read_header(cinfo, TRUE);
    if (!JpegCanHold(cinfo, file)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    // The memory cap is set after the header check and before decompression allocates its buffers.
    cinfo->mem->max_memory_to_use = kJpegMemory;
    jpeg_start_decompress(cinfo);
    const int components = cinfo->output_components;
    // Only grey and three-component output is accepted; four-component pictures are refused.
    if ((components != 1 && components != 3) ||
        !image.Allocate(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height))) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    const JDIMENSION rowBytes = cinfo->output_width * static_cast<JDIMENSION>(components);
    // The row buffer comes from libjpeg's image pool and is freed by jpeg_destroy_decompress, so a
    // jump leaks nothing.
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, rowBytes, 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = static_cast<int>(cinfo->output_scanline);
        jpeg_read_scanlines(cinfo, row, 1);
        unsigned char* out = image.Pixel(0, y);
        for (JDIMENSION x = 0; x < cinfo->output_width; ++x, out += 4) {
            const JSAMPLE* in = row[0] + x * static_cast<JDIMENSION>(components);
            out[0] = in[0];
            // Grey is copied into all three colour bytes.
            out[1] = components == 3 ? in[1] : in[0];
            out[2] = components == 3 ? in[2] : in[0];
            out[3] = 255;
        }
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

}  // namespace

// The objects with destructors live in this frame, above the setjmp in DecodeJpeg, so a longjmp
// never skips them. The JpegSource and its 16 KiB buffer are on the heap and freed here. The
// second Clear drops pixels allocated before a failure.
bool LoadJpeg(CImage& image, CFile* file)
{
    image.Clear();
    jpeg_decompress_struct cinfo;
    JpegError err;
    auto src = std::make_unique<JpegSource>();
    if (!DecodeJpeg(image, file, &cinfo, &err, src.get())) {
        image.Clear();
        return false;
    }
    return true;
}

namespace {

// A short read becomes a libpng error, which PngError turns into a jump back to DecodePng.
void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<CFile*>(png_get_io_ptr(png));
    if (file->Read(data, static_cast<int>(length)) != static_cast<int>(length))
        png_error(png, "read Error");
}

// Warnings are ignored, and errors jump to the setjmp in DecodePng.
void PngWarning(png_structp, png_const_charp) {}
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Rows are held by the caller so a longjmp out of libpng leaks nothing.
bool DecodePng(CImage& image, CFile* file, png_structp png, png_infop info, std::vector<png_bytep>& rows,
               std::vector<png_byte>& data)
{
    // Any libpng error from here on returns false, perhaps with the picture already allocated, and
    // LoadPng then clears it.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, file, PngRead);
    // libpng itself refuses sides over kMaxSide while reading the header.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // Deflate packs at most 1032 bytes into one: a file too short for its
    // pixels is refused before anything is allocated for them.
    const uint64_t stored = (static_cast<uint64_t>(width) * png_get_channels(png, info) * depth + 7) / 8 * height;
    // Example: a 16384 × 16384 RGBA 8-bit picture stores 65536 bytes a row, 1 GiB in all, so at
    // least 1040447 bytes must remain.
    if (stored / 1032 > static_cast<uint64_t>(std::max(0, file->GetSize() - file->Tell())))
        return false;
    // Low-depth grey and palette pictures, and any with a transparency chunk, are expanded to
    // 8-bit grey or RGB, with alpha where tRNS supplies it. An 8-bit palette without tRNS stays
    // indexed and is looked up below.
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if ((colourType == PNG_COLOR_TYPE_PALETTE && depth < 8) || (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) || hasTrns)
        png_set_expand(png);
    if (depth == 16)
        png_set_strip_16(png);
    // png_read_image then delivers every interlace pass, so rows come out complete.
    png_set_interlace_handling(png);
    // Colour type and channel count are read again because the transforms change them.
    png_read_update_info(png, info);
    colourType = png_get_color_type(png, info);
    const int channels = png_get_channels(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    // After the transforms only 8-bit samples are expected, and anything else is refused.
    if (png_get_bit_depth(png, info) != 8 || !image.Allocate(static_cast<int>(width), static_cast<int>(height)))
        return false;
    // The row pointers index one contiguous buffer that the caller holds.
    data.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = &data[y * rowBytes];
    png_read_image(png, rows.data());
    // Reading to the end means a damaged chunk after the pixels also fails the picture.
    png_read_end(png, nullptr);

    png_colorp palette = nullptr;
    int paletteSize = 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_get_PLTE(png, info, &palette, &paletteSize);
    for (png_uint_32 y = 0; y < height; ++y) {
        const png_byte* in = rows[y];
        unsigned char* out = image.Pixel(0, static_cast<int>(y));
        for (png_uint_32 x = 0; x < width; ++x, in += channels, out += 4) {
            switch (colourType) {
            case PNG_COLOR_TYPE_GRAY: out[0] = out[1] = out[2] = in[0]; out[3] = 255; break;
            case PNG_COLOR_TYPE_RGB: out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = 255; break;
            case PNG_COLOR_TYPE_PALETTE:
                // A palette index past the palette's entries refuses the picture.
                if (in[0] >= paletteSize)
                    return false;
                out[0] = palette[in[0]].red;
                out[1] = palette[in[0]].green;
                out[2] = palette[in[0]].blue;
                out[3] = 255;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA: out[0] = out[1] = out[2] = in[0]; out[3] = in[1]; break;
            case PNG_COLOR_TYPE_RGB_ALPHA: std::memcpy(out, in, 4); break;
            default: return false;
            }
        }
    }
    return true;
}

}  // namespace

// The read struct is destroyed on every path, the info struct only when it was created. The row
// buffers live in this frame, so they are freed whatever DecodePng's jump skipped.
bool LoadPng(CImage& image, CFile* file)
{
    image.Clear();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    std::vector<png_byte> data;
    const bool ok = info && DecodePng(image, file, png, info, rows, data);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok)
        image.Clear();
    return ok;
}

namespace {

// Holds the whole file in memory; OpenJPEG reads it through the three callbacks below.
struct MemoryStream {
    const unsigned char* data;
    OPJ_SIZE_T size;
    OPJ_SIZE_T position;
};

OPJ_SIZE_T OpjRead(void* dst, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    // At or past the end the callback returns (OPJ_SIZE_T)-1, OpenJPEG's end-of-stream value.
    if (s->position >= s->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const OPJ_SIZE_T n = std::min(count, s->size - s->position);
    std::memcpy(dst, s->data + s->position, n);
    s->position += n;
    return n;
}

// Skips are clamped to the stream's bounds and report the distance actually moved, so a skip past
// the end stops at the end.
OPJ_OFF_T OpjSkip(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    const OPJ_OFF_T target = std::max<OPJ_OFF_T>(0, std::min<OPJ_OFF_T>(static_cast<OPJ_OFF_T>(s->position) + count,
                                                                        static_cast<OPJ_OFF_T>(s->size)));
    const OPJ_OFF_T moved = target - static_cast<OPJ_OFF_T>(s->position);
    s->position = static_cast<OPJ_SIZE_T>(target);
    return moved;
}

OPJ_BOOL OpjSeek(OPJ_OFF_T offset, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    // Seeks outside the data are refused, while a seek to exactly the end is allowed.
    if (offset < 0 || static_cast<OPJ_SIZE_T>(offset) > s->size)
        return OPJ_FALSE;
    s->position = static_cast<OPJ_SIZE_T>(offset);
    return OPJ_TRUE;
}

void OpjQuiet(const char*, void*) {}

// OpenJPEG holds every sample as an int while it decodes, and a flat picture
// packs into a few bytes whatever its size: no file length bounds the memory,
// so a budget does.
constexpr uint64_t kJp2Memory = 512ull << 20;

// Example: a single 16384 × 16384 component needs 1 GiB and is refused, while two 8192 × 8192
// components need exactly 512 MiB and pass.
bool Jp2WithinBudget(const opj_image_t* img)
{
    uint64_t bytes = 0;
    for (OPJ_UINT32 c = 0; c < img->numcomps; ++c)
        bytes += static_cast<uint64_t>(img->comps[c].w) * img->comps[c].h * sizeof(OPJ_INT32);
    return bytes <= kJp2Memory;
}

// A sample as 8 bits; signed samples are moved to start at 0.
unsigned char Jp2Sample(const opj_image_comp_t& comp, size_t at)
{
    // Example: a signed 12-bit sample of −2048 becomes 0 and 2047 becomes 4095. After clamping to
    // the precision's range, Widen keeps the top 8 bits, giving 255 for 4095.
    const int bits = static_cast<int>(comp.prec);
    int64_t v = comp.data[at];
    if (comp.sgnd)
        v += int64_t{1} << (bits - 1);
    v = std::max<int64_t>(0, std::min<int64_t>(v, (int64_t{1} << bits) - 1));
    return Widen(static_cast<uint32_t>(v), bits);
}

// One component is grey, two grey and alpha, three RGB, four or more RGBA.
bool ConvertJp2(CImage& image, const opj_image_t* img)
{
    // The picture is x1 by y1 samples from the grid's origin. Each used component must be at least
    // that large and hold 1 to 31 bits.
    if (img->numcomps < 1 || img->x1 > static_cast<OPJ_UINT32>(kMaxSide) || img->y1 > static_cast<OPJ_UINT32>(kMaxSide))
        return false;
    const int width = static_cast<int>(img->x1), height = static_cast<int>(img->y1);
    const int used = static_cast<int>(std::min<OPJ_UINT32>(img->numcomps, 4));
    // Every sample we index must exist: components smaller than the image are refused.
    for (int c = 0; c < used; ++c) {
        const opj_image_comp_t& comp = img->comps[c];
        if (!comp.data || comp.w < img->x1 || comp.h < img->y1 || comp.prec < 1 || comp.prec > 31)
            return false;
    }
    // Each row of the table gives the component to read for R, G, B and A, with −1 meaning opaque
    // alpha; components past the fourth are ignored.
    static const int kChannels[4][4] = {{0, 0, 0, -1}, {0, 0, 0, 1}, {0, 1, 2, -1}, {0, 1, 2, 3}};
    const int* channel = kChannels[used - 1];
    if (!image.Allocate(width, height))
        return false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* out = image.Pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                const int from = channel[c];
                if (from < 0) {
                    out[c] = 255;
                    continue;
                }
                const opj_image_comp_t& comp = img->comps[from];
                // Samples are indexed by the component's own width, which may exceed the
                // picture's.
                out[c] = Jp2Sample(comp, static_cast<size_t>(y) * comp.w + x);
            }
        }
    }
    return true;
}

}  // namespace

// The whole file is read into memory from offset 0, whatever the current position. The codec is
// created for the JP2 container, which GetImageType recognised by bytes 4 to 7.
bool LoadJpeg2000(CImage& image, CFile* file)
{
    image.Clear();
    const int size = file->GetSize();
    file->Seek(0, 0);
    if (size <= 0)
        return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    if (file->Read(bytes.data(), size) != size)
        return false;
    MemoryStream memory{bytes.data(), bytes.size(), 0};
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_set_error_handler(codec, OpjQuiet, nullptr);
    opj_set_warning_handler(codec, OpjQuiet, nullptr);
    opj_set_info_handler(codec, OpjQuiet, nullptr);
#if (OPJ_VERSION_MAJOR * 100 + OPJ_VERSION_MINOR) >= 205
    opj_decoder_set_strict_mode(codec, OPJ_TRUE);  // a truncated stream is refused, not half decoded
#endif
    opj_stream_t* stream = opj_stream_create(65536, OPJ_TRUE);
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_user_data_length(stream, memory.size);
    opj_stream_set_read_function(stream, OpjRead);
    opj_stream_set_skip_function(stream, OpjSkip);
    opj_stream_set_seek_function(stream, OpjSeek);
    opj_image_t* img = nullptr;
    // The chain stops at the first failure. Sizes and the memory budget are checked after the
    // header and before decoding allocates samples.
    bool ok = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &img) &&
              img->x1 <= static_cast<OPJ_UINT32>(kMaxSide) && img->y1 <= static_cast<OPJ_UINT32>(kMaxSide) &&
              Jp2WithinBudget(img) && opj_decode(codec, stream, img) && opj_end_decompress(codec, stream);
    // img is tested before use because the chain may stop before it is filled.
    ok = ok && img && ConvertJp2(image, img);
    // Everything OpenJPEG created is released on both paths, and a failure clears the image.
    if (img)
        opj_image_destroy(img);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    if (!ok)
        image.Clear();
    return ok;
}

}  // namespace CBitmapIO
