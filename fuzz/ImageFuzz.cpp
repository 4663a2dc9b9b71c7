// The image loader on damaged PNG and JPEG input, from memory and from a
// file: whatever it accepts must copy into image data of its size, padded,
// and turn into masks of every kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphics/ImageData.h"
#include "engine/graphics/Mask.h"
#include "engine/io/ImageLoader.h"
#include "fuzz/ScratchFolder.h"

namespace {

// Pixels in memory, with the one-pixel border a padded copy writes.
class FuzzImageData : public KX2::ImageData {
public:
    // The buffer has room for a border of one pixel on every side; the pitch is in bytes, at 4
    // bytes per pixel.
    FuzzImageData(int32_t width, int32_t height)
        : ImageData("fuzz", boost::weak_ptr<KX2::ImageManager>(), width, height, width + 2, height + 2, true),
          m_Pixels(static_cast<size_t>(width + 2) * static_cast<size_t>(height + 2)) {
        m_Pitch = (width + 2) * 4;
    }
    // Pixels are handed out only while the data is locked.
    void* GetPixelData() override { return IsLocked() ? m_Pixels.data() : nullptr; }

protected:
    // Locking and unlocking always succeed, since the pixels are already in memory.
    bool DoLock(bool) override { return true; }
    bool DoUnlock() override { return true; }

private:
    std::vector<uint32_t> m_Pixels;
};

void Exercise(KX2::ImageLoader& loader) {
    int32_t width = 0, height = 0;
    // The size is read before loading, and either step failing ends the run.
    if (!loader.GetSize(width, height) || !loader.Load()) return;
    // Any image that is accepted must have a positive size within the loader's pixel limit; abort
    // makes the run fail.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * height > KX2::ImageLoader::kMaxPixels) {
        std::abort();
    }
    FuzzImageData data(width, height);
    bool hasAlpha = false;
    // The whole image is copied inside the border, at offset 1,1.
    loader.CopyToImageData(0, 0, width, height, 1, 1, true, false, 0xFFFFFF, hasAlpha, true, &data);
    // Copies the lower-right part with other settings. Example: width 5 copies columns 2 to 4.
    loader.CopyToImageData(width / 2, height / 2, width - width / 2, height - height / 2, 1, 1, false, true,
                           0x123456, hasAlpha, false, &data);
    for (int32_t kind : {KX2::MASK_ALPHAMASK, KX2::MASK_BITMASK, KX2::MASK_COLORLUT}) {
        std::unique_ptr<KX2::MaskData> mask = loader.CreateMask(kind);
        // One byte per pixel, or four for a colour table. Example: 10 by 4 expects 40 or 160; a
        // missing mask is allowed.
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                             (kind == KX2::MASK_COLORLUT ? 4u : 1u);
        if (mask && (mask->m_Width != width || mask->m_Height != height || mask->m_Data.size() != bytes)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        // Scoped, so the memory loader is gone before the file loader opens the same bytes.
        KX2::ImageLoader loader("memory", data, size);
        Exercise(loader);
    }
    const std::string path = KX2Fuzz::ScratchFolder("image") + "input.bin";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    KX2::ImageLoader loader(path);
    Exercise(loader);
    return 0;
}
