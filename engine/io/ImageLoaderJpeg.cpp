// The JPEG half of ImageLoader over libjpeg (jpeg62 ABI). The error exit
// longjmps back into the function that called the library, which then
// destroys the decompressor; nothing with a destructor lives across it.
#include <algorithm>
#include <cstring>

#include <jerror.h>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/graphics/ImageData.h"
#include "engine/io/ImageLoaderDecoders.h"

namespace KX2 {

namespace {

const size_t kJpegBufferSize = 4096;

// Logged with the log's own flags, so that every level filter passes it.
void LogUnfiltered(const char* text) {
    if (Log* log = Log::GetGlobal()) KX2_LOG(log->GetFlags(), "%s", text);
}

struct MemorySource {
    jpeg_source_mgr pub;
    const unsigned char* data;
    int64_t size;
    // May pass the end after a skip; the next fill treats that as the end.
    int64_t offset;
    bool startOfFile;
    JOCTET buffer[kJpegBufferSize];
};

void InitMemorySource(j_decompress_ptr cinfo) { reinterpret_cast<MemorySource*>(cinfo->src)->startOfFile = true; }

void TermMemorySource(j_decompress_ptr) {}

// libjpeg's messages go to the log instead of stderr.
void OutputJpegMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    KX2_LOG(LOG_WARNING, "ImageLoaderJPG: %s", text);
}

// Sets up the decompressor and its source; false after a libjpeg error.
bool StartJpeg(ImageLoader::JpegDecoder* d, std::FILE* file, const unsigned char* data, size_t size,
               uint64_t maxPixels) {
    d->cinfo.err = jpeg_std_error(&d->err.pub);
    d->err.pub.error_exit = Jpeg_ErrorExit;
    d->err.pub.output_message = OutputJpegMessage;
    if (setjmp(d->err.jump)) return false;
    // A failed creation leaves the zeroed object safe to destroy.
    d->created = true;
    jpeg_create_decompress(&d->cinfo);
    if (data != nullptr) {
        Jpeg_SetMemorySource(&d->cinfo, data, size);
    } else {
        jpeg_stdio_src(&d->cinfo, file);
    }
    jpeg_read_header(&d->cinfo, TRUE);
    // Grey and colour pictures decode to RGB; four-component ones to CMYK,
    // which the copy converts: every row then holds what the copy reads.
    switch (d->cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            d->cinfo.out_color_space = JCS_RGB;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            d->cinfo.out_color_space = JCS_CMYK;
            d->invertedCmyk = d->cinfo.saw_Adobe_marker != 0;
            break;
        default:
            return false;
    }
    if (uint64_t{d->cinfo.image_width} * d->cinfo.image_height > maxPixels) return false;
    jpeg_start_decompress(&d->cinfo);
    d->width = d->cinfo.output_width;
    d->height = d->cinfo.output_height;
    d->components = d->cinfo.output_components;
    return true;
}

bool ReadJpegRows(ImageLoader::JpegDecoder* d) {
    if (setjmp(d->err.jump)) return false;
    const JDIMENSION rowBytes = d->width * static_cast<JDIMENSION>(d->components);
    d->rows = (*d->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE, rowBytes,
                                            d->height);
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        jpeg_read_scanlines(&d->cinfo, d->rows + d->cinfo.output_scanline, 1);
    }
    return true;
}

// Finishes a decoder that read every row; one stopped earlier, or whose
// finish fails, is destroyed without finishing.
void EndJpeg(ImageLoader::JpegDecoder* d) {
    if (setjmp(d->err.jump) == 0) {
        if (d->rows != nullptr && d->cinfo.output_scanline >= d->cinfo.output_height) {
            jpeg_finish_decompress(&d->cinfo);
        }
    }
    jpeg_destroy_decompress(&d->cinfo);
    d->created = false;
}

uint32_t JpegPixel(const ImageLoader::JpegDecoder& d, const JSAMPLE* p) {
    if (d.components == 4) {
        // Plain CMYK is ink; Adobe's is stored inverted, as 255 - ink.
        const uint32_t k = d.invertedCmyk ? p[3] : 255u - p[3];
        auto channel = [&](JSAMPLE value) {
            const uint32_t c = d.invertedCmyk ? value : 255u - value;
            return (c * k + 127u) / 255u;
        };
        return 0xFF000000u | (channel(p[0]) << 16) | (channel(p[1]) << 8) | channel(p[2]);
    }
    return 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

}  // namespace

void Jpeg_ErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<ImageLoader::JpegDecoder::ErrorManager*>(cinfo->err)->jump, 1);
}

void Jpeg_SetMemorySource(j_decompress_ptr cinfo, const unsigned char* data, size_t size) {
    if (cinfo->src == nullptr) {
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
    }
    MemorySource* source = reinterpret_cast<MemorySource*>(cinfo->src);
    source->pub.init_source = InitMemorySource;
    source->pub.fill_input_buffer = Jpeg_FillInputBuffer;
    source->pub.skip_input_data = Jpeg_SkipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = TermMemorySource;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    source->data = data;
    source->size = static_cast<int64_t>(size);
    source->offset = 0;
    source->startOfFile = true;
}

boolean Jpeg_FillInputBuffer(j_decompress_ptr cinfo) {
    MemorySource* source = reinterpret_cast<MemorySource*>(cinfo->src);
    const int64_t remaining = source->size - source->offset;
    if (remaining > 0) {
        const size_t count = static_cast<size_t>(std::min<int64_t>(remaining, kJpegBufferSize));
        std::memcpy(source->buffer, source->data + source->offset, count);
        source->offset += static_cast<int64_t>(count);
        source->pub.bytes_in_buffer = count;
    } else {
        if (source->startOfFile) KX2_LOG(LOG_WARNING, "%s", "ImageLoader: No Jpeg data");
        KX2_LOG(LOG_WARNING, "ImageLoaderJPG::%s", "JWRN_JPEG_EOF");
        // An end-of-image marker lets the decoder finish the picture.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        source->pub.bytes_in_buffer = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->startOfFile = false;
    return TRUE;
}

void Jpeg_SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    MemorySource* source = reinterpret_cast<MemorySource*>(cinfo->src);
    if (static_cast<size_t>(count) <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    source->offset += count - static_cast<long>(source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
}

ImageLoader::JpegDecoder::~JpegDecoder() {
    if (created) EndJpeg(this);
}

bool ImageLoader::JpegDecoder::GetSize(int32_t& w, int32_t& h) const {
    w = static_cast<int32_t>(width);
    h = static_cast<int32_t>(height);
    return true;
}

bool ImageLoader::PreloadJpeg() {
    m_Jpeg.reset(new JpegDecoder());
    if (m_MemoryData == nullptr && m_FilePointer == nullptr) return false;
    if (StartJpeg(m_Jpeg.get(), m_FilePointer, m_MemoryData, m_MemorySize, kMaxPixels)) return true;
    LogUnfiltered("ImageLoaderJPG: looks like a corrupted image");
    return false;
}

bool ImageLoader::LoadJpeg() {
    KX2_ASSERT(m_Jpeg, "");
    KX2_ASSERT(!m_Loaded, "");
    if (!m_Jpeg) return false;
    if (ReadJpegRows(m_Jpeg.get())) return true;
    LogUnfiltered("ImageLoader: Failed to load corrupted Jpeg image.");
    return false;
}

void ImageLoader::ReleaseJpeg() { m_Jpeg.reset(); }

bool ImageLoader::CopyFromJpeg(int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t destX,
                               int32_t destY, bool alphaOnly, uint32_t color, bool& anyAlpha, ImageData* imageData) {
    const JpegDecoder& d = *m_Jpeg;
    const size_t step = static_cast<size_t>(d.components);
    const uint32_t rgb = color & 0x00FFFFFFu;
    for (int32_t y = 0; y < height; ++y) {
        const JSAMPLE* source = d.rows[srcY + y] + static_cast<size_t>(srcX) * step;
        uint32_t* dest = imageData->GetPixelAddress(destX, destY + y);
        for (int32_t x = 0; x < width; ++x, source += step) {
            const uint32_t pixel = JpegPixel(d, source);
            if (!alphaOnly) {
                dest[x] = pixel;
                continue;
            }
            const uint32_t alpha = (pixel >> 16) & 0xFFu;
            if (alpha < 0xFF) anyAlpha = true;
            dest[x] = (alpha << 24) | rgb;
        }
    }
    return true;
}

}  // namespace KX2
