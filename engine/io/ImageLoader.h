#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/io/Loader.h"

namespace KX2 {

class ImageData;
class MaskData;

// Decodes one PNG or JPEG picture, from a data file or a memory block, in two
// steps: Preload reads the header, Load all pixels into the decoder's rows.
// Rectangles of the picture are then copied into 32-bit image data
// (0xAARRGGBB), or the picture is turned into mask data.
//
// libpng and libjpeg report fatal errors by longjmp: every function that
// calls them sets its own jump target and keeps no object with a destructor
// in its frame.
class ImageLoader : public Loader {
public:
    enum eImageType : int32_t {
        IMAGE_UNKNOWN = -1,
        IMAGE_PNG = 0,
        IMAGE_JPEG = 1,
        IMAGE_J2K = 2,
    };
    // The largest picture decoded, in pixels; larger headers are refused
    // before anything is allocated.
    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = 16u * 1024u * 1024u;

    // The memory block is not owned; with one, the name only identifies the
    // loader.
    ImageLoader(const std::string& fileName, const unsigned char* memoryData = nullptr, size_t memorySize = 0);
    ~ImageLoader() override;
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    bool Preload() override;
    bool Load() override;
    bool Release() override;
    bool Equals(const Loader* other) const override;

    bool GetSize(int32_t& width, int32_t& height);
    // Copies the rectangle of the decoded picture into the image data at
    // (destX, destY). alphaOnly takes the alpha from one byte and gives every
    // pixel `color`; hasAlpha is raised when a written alpha is below 255.
    bool CopyToImageData(int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t destX, int32_t destY,
                         bool pad, bool alphaOnly, uint32_t color, bool& hasAlpha, bool fillTransparent,
                         ImageData* imageData);
    // Mask data of the given kind (Mask::eMaskType) from a PNG; null for
    // other pictures.
    std::unique_ptr<MaskData> CreateMask(int32_t kind);

    const std::string& GetFileName() const { return m_FileName; }
    bool IsLoaded() const { return m_Loaded; }
    int32_t GetImageType() const;

    // The libpng read callback over the memory block.
    struct PngDecoder;
    // The libjpeg decompressor with its error manager and decoded rows.
    struct JpegDecoder;

private:
    int32_t DetectImageType();
    bool PreloadPng();
    bool PreloadJpeg();
    bool PreloadJ2k();
    bool LoadPng();
    bool LoadJpeg();
    bool LoadJ2k();
    bool CopyFromPng(int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t destX, int32_t destY,
                     bool alphaOnly, uint32_t color, bool& anyAlpha, ImageData* imageData);
    bool CopyFromJpeg(int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t destX, int32_t destY,
                      bool alphaOnly, uint32_t color, bool& anyAlpha, ImageData* imageData);
    void CopyFromJ2k();
    std::unique_ptr<MaskData> CreateMaskFromPng(int32_t kind, int32_t width, int32_t height);
    void ReleasePng();
    void ReleaseJpeg();
    // Bytes of the source that the decoder has not read yet.
    uint64_t RemainingBytes() const;

    std::string m_FileName;
    std::FILE* m_FilePointer = nullptr;
    const unsigned char* m_MemoryData;
    size_t m_MemorySize;
    bool m_Loaded = false;
    std::unique_ptr<PngDecoder> m_Png;
    std::unique_ptr<JpegDecoder> m_Jpeg;
    bool m_J2k = false;
};

}  // namespace KX2
