// The PNG half of ImageLoader over libpng 1.6. Every function that calls
// libpng sets its jump target with setjmp and keeps nothing with a
// destructor alive across the calls.
#include <cstring>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/Mask.h"
#include "engine/io/ImageLoaderDecoders.h"

namespace KX2 {

namespace {

// Deflate never packs more than 1032 bytes into one, so a header that needs
// more than this of the bytes left is a damaged file.
const uint64_t kMaxDeflateRatio = 1032;
// Added so that short streams are not refused outright: with 0 bytes left, rows totalling up to
// 4096 bytes still pass.
const uint64_t kDeflateSlack = 4096;

// png_longjmp does not return: it jumps to the setjmp of whichever function below is calling
// libpng, and that function returns false.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    KX2_LOG(LOG_WARNING, "ImageLoaderPNG: %s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp message) { KX2_LOG(LOG_WARNING, "ImageLoaderPNG: %s", message); }

// Creates the structures and reads the header; false on any libpng error.
bool ReadPngHeader(ImageLoader::PngDecoder* d, std::FILE* file, uint32_t maxSide) {
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (d->png == nullptr) return false;
    // Set once the struct exists, since the jump buffer lives inside it; an error in any later
    // call lands here.
    if (setjmp(png_jmpbuf(d->png))) return false;
    d->info = png_create_info_struct(d->png);
    if (d->info == nullptr) return false;
    // PreloadPng fills memory before this call, and that choice selects the memory callback over
    // the stdio stream.
    if (d->memory != nullptr) {
        png_set_read_fn(d->png, d, Png_ReadFromMemory);
    } else {
        png_init_io(d->png, file);
    }
    // Set before png_read_info, so a header wider or taller than maxSide fails inside libpng.
    png_set_user_limits(d->png, maxSide, maxSide);
    png_read_info(d->png, d->info);
    d->width = png_get_image_width(d->png, d->info);
    d->height = png_get_image_height(d->png, d->info);
    return true;
}

// Sets the ARGB layout and reads the decoded layout; false on any libpng error.
bool UpdatePngInfo(ImageLoader::PngDecoder* d, size_t* rowBytes) {
    if (setjmp(png_jmpbuf(d->png))) return false;
    // Turns RGBA into ARGB byte order, which PngPixel reads as 0xAARRGGBB.
    png_set_swap_alpha(d->png);
    png_set_interlace_handling(d->png);
    // Applies the transforms above, so the channels and row bytes read after it describe the
    // decoded rows, not the stored ones.
    png_read_update_info(d->png, d->info);
    d->colorType = png_get_color_type(d->png, d->info);
    // Example: 8-bit RGBA gives 8 * 4 = 32, 8-bit RGB gives 24, and an 8-bit palette or grey
    // picture gives 8.
    d->pixelDepth = png_get_bit_depth(d->png, d->info) * png_get_channels(d->png, d->info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(d->png, d->info, &palette, &entries) != 0) {
        // Indices past the palette's end read as black.
        for (int i = 0; i < entries && i < 256; ++i) {
            d->palette[i][0] = palette[i].red;
            d->palette[i][1] = palette[i].green;
            d->palette[i][2] = palette[i].blue;
        }
    }
    *rowBytes = png_get_rowbytes(d->png, d->info);
    return true;
}

bool ReadPngRows(ImageLoader::PngDecoder* d) {
    if (setjmp(png_jmpbuf(d->png))) return false;
    png_read_image(d->png, d->rows.data());
    png_read_end(d->png, nullptr);
    return true;
}

// One pixel of the decoded rows as 0xAARRGGBB.
uint32_t PngPixel(const ImageLoader::PngDecoder& d, const png_byte* p) {
    switch (d.pixelDepth) {
        case 8:
            if (d.colorType == PNG_COLOR_TYPE_PALETTE) {
                const png_byte* entry = d.palette[p[0]];
                return 0xFF000000u | (uint32_t{entry[0]} << 16) | (uint32_t{entry[1]} << 8) | entry[2];
            }
            // Grey is copied into all three channels: 0x40 becomes 0xFF404040.
            return 0xFF000000u | (uint32_t{p[0]} * 0x010101u);
        case 24:
            return 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        default:
            return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
}

// The one byte an alpha-only copy and an 8-bit mask take: the palette
// entry's red, the grey, the red, or the alpha.
png_byte PngAlphaByte(const ImageLoader::PngDecoder& d, const png_byte* p) {
    if (d.pixelDepth == 8 && d.colorType == PNG_COLOR_TYPE_PALETTE) return d.palette[p[0]][0];
    return p[0];
}

bool IsSupportedPngDepth(int pixelDepth) { return pixelDepth == 8 || pixelDepth == 24 || pixelDepth == 32; }

}  // namespace

bool IsPngSignature(const unsigned char* head) { return png_sig_cmp(head, 0, 4) == 0; }

void Png_ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    ImageLoader::PngDecoder* d = static_cast<ImageLoader::PngDecoder*>(png_get_io_ptr(png));
    // A request past the end raises a libpng error, which jumps back to the caller's setjmp
    // instead of reading beyond the block.
    if (length > static_cast<png_size_t>(d->memoryEnd - d->memory)) {
        png_error(png, "Read past the end of the memory block");
    }
    std::memcpy(data, d->memory, length);
    d->memory += length;
}

ImageLoader::PngDecoder::~PngDecoder() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
}

bool ImageLoader::PngDecoder::GetSize(int32_t& w, int32_t& h) const {
    w = static_cast<int32_t>(width);
    h = static_cast<int32_t>(height);
    return true;
}

bool ImageLoader::PreloadPng() {
    // A fresh decoder on each call; Preload releases it when this returns false.
    m_Png.reset(new PngDecoder());
    if (m_MemoryData != nullptr) {
        KX2_ASSERT(!m_FilePointer, "");
        m_Png->memory = m_MemoryData;
        m_Png->memoryEnd = m_MemoryData + m_MemorySize;
    } else {
        KX2_ASSERT(m_FilePointer, "");
        if (m_FilePointer == nullptr) return false;
    }
    if (!ReadPngHeader(m_Png.get(), m_FilePointer, kMaxSide)) return false;
    // The side limits alone still allow 16384 x 16384, so the product is checked too: 4096 x 4096
    // is exactly kMaxPixels and passes, while 4097 x 4096 does not.
    if (uint64_t{m_Png->width} * m_Png->height > kMaxPixels) {
        KX2_LOG(LOG_WARNING, "ImageLoaderPNG: %s is too large: %ux%u", m_FileName.c_str(), m_Png->width,
                m_Png->height);
        return false;
    }
    return true;
}

bool ImageLoader::LoadPng() {
    KX2_ASSERT(m_Png, "");
    KX2_ASSERT(!m_Loaded, "");
    if (!m_Png) return false;
    PngDecoder& d = *m_Png;
    KX2_ASSERT(d.height <= PNG_UINT_32_MAX / sizeof(png_bytep), "Image is too high to process with LoadPng()");
    size_t rowBytes = 0;
    // Must run before the buffer is sized, because the row bytes change with the transforms.
    if (!UpdatePngInfo(&d, &rowBytes)) return false;
    // Interlaced passes add at most seven filter bytes a row.
    if ((uint64_t{rowBytes} + 8) * d.height > RemainingBytes() * kMaxDeflateRatio + kDeflateSlack) {
        KX2_LOG(LOG_WARNING, "ImageLoaderPNG: %s holds too few bytes for its size", m_FileName.c_str());
        return false;
    }
    // One zeroed block holds every row, and row y starts at y * rowBytes: row 3 of 4000-byte rows
    // starts at byte 12000.
    d.pixels.assign(rowBytes * d.height, 0);
    d.rows.resize(d.height);
    for (png_uint_32 y = 0; y < d.height; ++y) d.rows[y] = d.pixels.data() + rowBytes * y;
    return ReadPngRows(&d);
}

void ImageLoader::ReleasePng() { m_Png.reset(); }

bool ImageLoader::CopyFromPng(int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t destX,
                              int32_t destY, bool alphaOnly, uint32_t color, bool& anyAlpha, ImageData* imageData) {
    const PngDecoder& d = *m_Png;
    // Checked here because Load also succeeds for layouts PngPixel does not read, such as 16-bit
    // or sub-byte pictures.
    if (!IsSupportedPngDepth(d.pixelDepth)) {
        KX2_ERROR("Unsupported bit depth: " + std::to_string(d.pixelDepth));
        return false;
    }
    const size_t step = static_cast<size_t>(d.pixelDepth / 8);
    const uint32_t rgb = color & 0x00FFFFFFu;
    for (int32_t y = 0; y < height; ++y) {
        const png_byte* source = d.rows[static_cast<size_t>(srcY + y)] + static_cast<size_t>(srcX) * step;
        uint32_t* dest = imageData->GetPixelAddress(destX, destY + y);
        for (int32_t x = 0; x < width; ++x, source += step) {
            uint32_t pixel;
            if (alphaOnly) {
                const png_byte alpha = PngAlphaByte(d, source);
                // The picture's byte becomes the alpha over the caller's colour: byte 0x80 with
                // colour 0x123456 gives 0x80123456.
                pixel = (uint32_t{alpha} << 24) | rgb;
            } else {
                pixel = PngPixel(d, source);
            }
            // Only 32-bit layouts and alpha-only copies can write an alpha below 255.
            if ((pixel >> 24) < 0xFF) anyAlpha = true;
            dest[x] = pixel;
        }
    }
    return true;
}

std::unique_ptr<MaskData> ImageLoader::CreateMaskFromPng(int32_t kind, int32_t width, int32_t height) {
    if (kind != MASK_ALPHAMASK && kind != MASK_BITMASK && kind != MASK_COLORLUT) {
        KX2_ERROR("Invalid PNG Mask type.");
        return nullptr;
    }
    // Load first calls Preload, which returns at once when the header is already read.
    if (!Load()) return nullptr;
    const PngDecoder& d = *m_Png;
    // A layout the copy does not know would leave the mask empty: refused.
    if (!IsSupportedPngDepth(d.pixelDepth)) {
        KX2_ERROR("Unsupported bit depth: " + std::to_string(d.pixelDepth));
        return nullptr;
    }
    // A colour LUT keeps whole 0xAARRGGBB pixels, 32 bits each; the other kinds keep one byte a
    // pixel.
    const bool colors = kind == MASK_COLORLUT;
    std::unique_ptr<MaskData> mask(new MaskData(width, height, colors ? 32 : 8));
    const size_t step = static_cast<size_t>(d.pixelDepth / 8);
    for (int32_t y = 0; y < height; ++y) {
        // Width and height come from the header through CreateMask, so every row is read from its
        // start and in full.
        const png_byte* source = d.rows[static_cast<size_t>(y)];
        for (int32_t x = 0; x < width; ++x, source += step) {
            // Row-major index: y 2, x 3 in a 10-wide mask gives 23, which a colour LUT stores as a
            // 32-bit slot at bytes 92 to 95.
            const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            if (colors) {
                reinterpret_cast<uint32_t*>(mask->m_Data.data())[index] = PngPixel(d, source);
            } else {
                mask->m_Data[index] = PngAlphaByte(d, source);
            }
        }
    }
    return mask;
}

}  // namespace KX2
