/*
 * Drives the decoding of one picture from a data file or a memory block. Preload sniffs the first
 * bytes to pick a decoder and has it read the header; Load calls Preload and then decodes every
 * row; Release drops both decoders and closes the file. Each failed step calls Release, so the
 * next call starts over from the sniff. The file stays open from Preload to Load, rewound after
 * the sniff. Size queries, rectangle copies and masks read from whichever decoder pointer is set.
 */
#include "engine/io/ImageLoader.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageUtils.h"
#include "engine/graphics/Mask.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileArchive.h"
#include "engine/io/FileSystem.h"
#include "engine/io/ImageLoaderDecoders.h"
#include "engine/io/ScrambleBuffer.h"

namespace KX2 {

namespace {

// A JPEG needs all eleven bytes and compares bytes 0, 1 and 6 to 9; a PNG needs four.
const size_t kSniffBytes = 11;

}  // namespace

// A null block forces the size to zero, so a size given without data is ignored.
ImageLoader::ImageLoader(const std::string& fileName, const unsigned char* memoryData, size_t memorySize)
    : m_FileName(fileName), m_MemoryData(memoryData), m_MemorySize(memoryData != nullptr ? memorySize : 0) {}

ImageLoader::~ImageLoader() { Release(); }

bool ImageLoader::Equals(const Loader* other) const {
    const ImageLoader* loader = dynamic_cast<const ImageLoader*>(other);
    return loader != nullptr && loader->m_FileName == m_FileName;
}

int32_t ImageLoader::GetImageType() const {
    if (m_Png) return IMAGE_PNG;
    if (m_Jpeg) return IMAGE_JPEG;
    if (m_J2k) return IMAGE_J2K;
    return IMAGE_UNKNOWN;
}

bool ImageLoader::Preload() {
    // A decoder pointer that is still set means an earlier Preload succeeded, since every failure
    // releases it.
    if (m_Png || m_Jpeg || m_J2k) return true;
    bool ok = false;
    switch (DetectImageType()) {
        case IMAGE_PNG:
            ok = PreloadPng();
            break;
        case IMAGE_JPEG:
            ok = PreloadJpeg();
            break;
        case IMAGE_J2K:
            ok = PreloadJ2k();
            break;
        default:
            break;
    }
    // Without this Release, the half-made decoder would make the check above report success next
    // time.
    if (!ok) Release();
    return ok;
}

bool ImageLoader::Load() {
    if (m_Loaded) return true;
    bool ok = Preload();
    if (ok) {
        if (m_Png) {
            ok = LoadPng();
        } else if (m_Jpeg) {
            ok = LoadJpeg();
        } else if (m_J2k) {
            ok = LoadJ2k();
        } else {
            ok = false;
        }
    }
    // m_Loaded is true only after a decoder read every row; on failure the header goes too, so a
    // retry sniffs again.
    m_Loaded = ok;
    if (!ok) Release();
    return ok;
}

bool ImageLoader::Release() {
    m_Loaded = false;
    ReleasePng();
    ReleaseJpeg();
    m_J2k = false;
    if (m_FilePointer != nullptr) {
        std::fclose(m_FilePointer);
        m_FilePointer = nullptr;
    }
    return true;
}

// A memory block is known by its own first bytes (it arrives unscrambled);
// a file by the first bytes of the stream, as stored.
int32_t ImageLoader::DetectImageType() {
    // Zeroed so that the JPEG comparisons below read zeros when fewer bytes arrived.
    unsigned char head[kSniffBytes] = {};
    size_t read = 0;
    if (m_MemoryData != nullptr) {
        read = std::min(m_MemorySize, kSniffBytes);
        std::memcpy(head, m_MemoryData, read);
    } else {
        if (m_FilePointer == nullptr) {
            FileProblem problem;
            const std::string path = FindDataFile(m_FileName, std::string(), problem);
            if (!path.empty()) m_FilePointer = OpenCFile("rb", path);
            if (m_FilePointer == nullptr) {
                const std::string reason = path.empty() ? problem.m_Reason : Platform::GetLastErrorText();
                KX2_LOG(LOG_WARNING, "Cannot open the picture '%s': %s", m_FileName.c_str(), reason.c_str());
                return IMAGE_UNKNOWN;
            }
        }
        read = std::fread(head, 1, kSniffBytes, m_FilePointer);
        // Rewound so that the decoder reads the stream from its first byte.
        std::rewind(m_FilePointer);
        // When the archive type has ARCHIVE_ENCRYPTED set, the sniffed bytes pass through
        // ScrambleBuffer before the signature tests.
        if (FileArchive::GetArchiveType().IsSet(ARCHIVE_ENCRYPTED)) ScrambleBuffer(head, read);
    }
    if (read > 3 && IsPngSignature(head)) return IMAGE_PNG;
    const bool marker = std::memcmp(head + 6, "JFIF", 4) == 0 || std::memcmp(head + 6, "Exif", 4) == 0;
    if (read == kSniffBytes && head[0] == 0xFF && head[1] == 0xD8 && marker) return IMAGE_JPEG;
    return IMAGE_UNKNOWN;
}

uint64_t ImageLoader::RemainingBytes() const {
    if (m_MemoryData != nullptr) return m_Png ? m_Png->RemainingBytes() : m_MemorySize;
    if (m_FilePointer == nullptr) return 0;
    // For a file, the distance from the current position to the end: position 100 in a 1100-byte
    // file gives 1000. The position is restored so that the decoder's next read is undisturbed.
    const long position = std::ftell(m_FilePointer);
    if (position < 0 || std::fseek(m_FilePointer, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(m_FilePointer);
    std::fseek(m_FilePointer, position, SEEK_SET);
    return end > position ? static_cast<uint64_t>(end - position) : 0;
}

bool ImageLoader::PreloadJ2k() {
    m_J2k = true;
    KX2_ERROR("Jpeg 2000 is not implemented yet!");
    return false;
}

bool ImageLoader::LoadJ2k() {
    KX2_ASSERT(m_J2k, "");
    KX2_ASSERT(!m_Loaded, "");
    KX2_ERROR("Jpeg 2000 is not implemented yet!");
    return false;
}

void ImageLoader::CopyFromJ2k() { KX2_ERROR("Jpeg 2000 is not implemented yet!"); }

bool ImageLoader::GetSize(int32_t& width, int32_t& height) {
    // Preload reads only the header, so the size is known before any pixel is decoded.
    Preload();
    if (m_Png) return m_Png->GetSize(width, height);
    if (m_Jpeg) return m_Jpeg->GetSize(width, height);
    return false;
}

bool ImageLoader::CopyToImageData(int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t destX,
                                  int32_t destY, bool pad, bool alphaOnly, uint32_t color, bool& hasAlpha,
                                  bool fillTransparent, ImageData* imageData) {
    KX2_ASSERT(imageData, "");
    if (imageData == nullptr || !imageData->Lock(false)) return false;
    // Rectangles outside the picture or the data would read or write beyond them.
    int32_t pictureWidth = 0, pictureHeight = 0;
    // Requires a prior Load. Each bound is a subtraction of non-negative values, so nothing
    // overflows. Example: with a 100-pixel-wide picture, srcX 90 and width 20 fails because 90 >
    // 100 - 20.
    const bool inside = m_Loaded && GetSize(pictureWidth, pictureHeight) && srcX >= 0 && srcY >= 0 &&
                        width >= 0 && height >= 0 && srcX <= pictureWidth - width &&
                        srcY <= pictureHeight - height && destX >= 0 && destY >= 0 &&
                        destX <= imageData->GetBufferWidth() - width && destY <= imageData->GetBufferHeight() - height;
    KX2_ASSERT(inside, "The copied rectangle lies outside the picture or the image data");
    bool anyAlpha = false;
    bool copied = false;
    if (!inside) {
        copied = false;
    } else if (m_Png) {
        copied = CopyFromPng(srcX, srcY, width, height, destX, destY, alphaOnly, color, anyAlpha, imageData);
    } else if (m_Jpeg) {
        copied = CopyFromJpeg(srcX, srcY, width, height, destX, destY, alphaOnly, color, anyAlpha, imageData);
    } else if (m_J2k) {
        CopyFromJ2k();
    }
    // Every failure, a refused rectangle included, unlocks the data that Lock took.
    if (!copied) {
        imageData->Unlock();
        return false;
    }
    // hasAlpha is only raised, never cleared, so it can gather over several copies.
    if (anyAlpha) hasAlpha = true;
    if (pad) ImageUtils::CopyPaddingPixels(imageData, destX, destY, width, height);
    if (anyAlpha && fillTransparent) ImageUtils::FillTransparentColors(imageData, destX, destY, width, height);
    return imageData->Unlock();
}

std::unique_ptr<MaskData> ImageLoader::CreateMask(int32_t kind) {
    Preload();
    int32_t width = 0, height = 0;
    if (!m_Png || !m_Png->GetSize(width, height)) return nullptr;
    return CreateMaskFromPng(kind, width, height);
}

}  // namespace KX2
