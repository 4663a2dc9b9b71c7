/*
 * CPU helpers that work on the 32-bit pixels of image data, with alpha in the top byte. Each
 * public operation first checks its preconditions with KX2_REQUIRE, which asserts and collects
 * every failure before giving up. It then locks through LockPixels or LockBoth, which undo partial
 * locks, writes through GetPixelAddress, and unlocks. CopyMaxColorChannel, FillRect and DrawImage
 * address pixels relative to frames. CopyPaddingPixels and FillTransparentColors take image
 * coordinates directly.
 */
#include "engine/graphics/ImageUtils.h"

#include <cmath>
#include <initializer_list>

#include <boost/shared_ptr.hpp>

#include "engine/core/Assert.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"

// Reports a failed precondition and remembers it in `ok`, so that every
// check is reported before the operation gives up.
#define KX2_REQUIRE(condition)                   \
    do {                                         \
        KX2_ASSERT(condition, "");               \
        if (!(condition)) ok = false;            \
    } while (0)

namespace KX2 {
namespace ImageUtils {

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColorMask = 0x00FFFFFFu;

// Any nonzero alpha counts as opaque here: 0x01000000 is the smallest value with alpha 1.
bool IsOpaque(uint32_t pixel) { return pixel >= 0x01000000u; }
uint32_t AlphaOf(uint32_t pixel) { return pixel >> 24; }

// x / 256 rounded towards minus infinity, also for negative x.
int32_t FloorDiv256(int32_t x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); }

// Moves each colour byte of `dest` towards `src` by weight / 256; the alpha stays.
uint32_t BlendColor(uint32_t dest, uint32_t src, int32_t weight) {
    uint32_t out = dest & kAlphaMask;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t c = static_cast<int32_t>((dest >> shift) & 0xFFu);
        const int32_t s = static_cast<int32_t>((src >> shift) & 0xFFu);
        // With weight in 0..256 the byte stays between c and s, so nothing carries into the next
        // byte. For example, c 200, s 100 and weight 128 give 200 + floor(-12800 / 256) = 150.
        out |= static_cast<uint32_t>(c + FloorDiv256((s - c) * weight)) << shift;
    }
    return out;
}

// The frame has image data and lies inside it.
bool IsUsableFrame(const ImageFrame& frame) {
    const boost::shared_ptr<ImageData>& data = frame.GetImageData();
    bool ok = true;
    KX2_REQUIRE(frame.GetImageData());
    // The bounds check below dereferences the data, so a missing data pointer stops here.
    if (!ok) return false;
    // Bounds are taken against the padded buffer, not the picture size.
    KX2_REQUIRE(frame.GetX() >= 0 && frame.GetY() >= 0 && frame.GetX() + frame.GetWidth() <= data->GetBufferWidth() &&
                frame.GetY() + frame.GetHeight() <= data->GetBufferHeight());
    return ok;
}

// The preconditions of the two frame-to-frame operations.
bool CheckCopy(const ImageFrame& src, int32_t src_w, int32_t src_h, const ImageFrame& dest, int32_t dest_x,
               int32_t dest_y) {
    if (!IsUsableFrame(src) || !IsUsableFrame(dest)) return false;
    // The source rectangle is the frame's top-left corner.
    const int32_t src_x = 0;
    const int32_t src_y = 0;
    bool ok = true;
    KX2_REQUIRE(src.GetImageData()->GetBytesPerPixel() == kBitDepth_32);
    KX2_REQUIRE(dest.GetImageData()->GetBytesPerPixel() == kBitDepth_32);
    KX2_REQUIRE(src_w > 0);
    KX2_REQUIRE(src_h > 0);
    KX2_REQUIRE(src_x + src_w <= src.GetWidth());
    KX2_REQUIRE(src_y + src_h <= src.GetHeight());
    KX2_REQUIRE(dest_x >= 0);
    KX2_REQUIRE(dest_y >= 0);
    KX2_REQUIRE(dest_x + src_w <= dest.GetWidth());
    KX2_REQUIRE(dest_y + src_h <= dest.GetHeight());
    return ok;
}

// A lock that yields pixels; on failure nothing stays locked.
bool LockPixels(ImageData& data, bool readOnly) {
    if (!data.Lock(readOnly)) return false;
    // A lock can succeed without pixel memory, for example a texture that is missing.
    if (data.GetPixelData() != nullptr) return true;
    data.Unlock();
    return false;
}

// Locks `first` for writing, then `second` as asked; on failure nothing stays locked.
bool LockBoth(ImageData& first, ImageData& second, bool secondReadOnly) {
    if (!LockPixels(first, false)) return false;
    if (LockPixels(second, secondReadOnly)) return true;
    // Undoes the first lock so that nothing is left locked.
    first.Unlock();
    return false;
}

// The colour of the first opaque pixel among the neighbours, in order;
// positions outside the rectangle do not count.
class NeighbourFill {
public:
    NeighbourFill(ImageData& image, int32_t x0, int32_t y0, int32_t width, int32_t height)
        : m_Image(image), m_X0(x0), m_Y0(y0), m_Width(width), m_Height(height) {}

    enum Direction { kLeft, kRight, kAbove, kBelow };

    void Fill(int32_t x, int32_t y, std::initializer_list<Direction> order) {
        uint32_t* pixel = At(x, y);
        // Pixels with any alpha are kept; only fully transparent ones take a colour.
        if (IsOpaque(*pixel)) return;
        for (Direction direction : order) {
            const int32_t nx = x + (direction == kLeft ? -1 : direction == kRight ? 1 : 0);
            const int32_t ny = y + (direction == kAbove ? -1 : direction == kBelow ? 1 : 0);
            // Neighbours are limited to the rectangle, not the whole image.
            if (nx < 0 || ny < 0 || nx >= m_Width || ny >= m_Height) continue;
            const uint32_t neighbour = *At(nx, ny);
            if (!IsOpaque(neighbour)) continue;
            *pixel = neighbour & kColorMask;
            return;
        }
    }

private:
    uint32_t* At(int32_t x, int32_t y) { return m_Image.GetPixelAddress(m_X0 + x, m_Y0 + y); }

    ImageData& m_Image;
    int32_t m_X0, m_Y0, m_Width, m_Height;
};

}  // namespace

bool CopyMaxColorChannel(const ImageFrame& src, int32_t src_w, int32_t src_h, const ImageFrame& dest,
                         int32_t dest_x, int32_t dest_y) {
    if (!CheckCopy(src, src_w, src_h, dest, dest_x, dest_y)) return false;
    ImageData& destData = *dest.GetImageData();
    ImageData& srcData = *src.GetImageData();
    // The destination is locked for writing, the source read-only.
    if (!LockBoth(destData, srcData, true)) return false;
    for (int32_t y = 0; y < src_h; ++y) {
        const uint32_t* from = src.GetPixelAddress(0, y);
        uint32_t* to = dest.GetPixelAddress(dest_x, dest_y + y);
        for (int32_t x = 0; x < src_w; ++x) {
            // Keeps the larger alpha and the destination's colour. For example, source alpha 0x80
            // over destination alpha 0x40 gives alpha 0x80 with the destination colour.
            if (AlphaOf(from[x]) > AlphaOf(to[x])) to[x] = (to[x] & kColorMask) | (from[x] & kAlphaMask);
        }
    }
    srcData.Unlock();
    destData.Unlock();
    return true;
}

bool FillRect(const ImageFrame& dest, int32_t dest_x, int32_t dest_y, int32_t dest_w, int32_t dest_h,
              uint32_t value) {
    if (!IsUsableFrame(dest)) return false;
    bool ok = true;
    KX2_REQUIRE(dest.GetImageData()->GetBytesPerPixel() == kBitDepth_32);
    KX2_REQUIRE(dest_w > 0);
    KX2_REQUIRE(dest_h > 0);
    KX2_REQUIRE(dest_x >= 0);
    KX2_REQUIRE(dest_y >= 0);
    KX2_REQUIRE(dest_x + dest_w <= dest.GetWidth());
    KX2_REQUIRE(dest_y + dest_h <= dest.GetHeight());
    if (!ok) return false;
    ImageData& data = *dest.GetImageData();
    if (!LockPixels(data, false)) return false;
    for (int32_t y = 0; y < dest_h; ++y) {
        uint32_t* row = dest.GetPixelAddress(dest_x, dest_y + y);
        // The value is stored as given, alpha included.
        for (int32_t x = 0; x < dest_w; ++x) row[x] = value;
    }
    data.Unlock();
    return true;
}

bool DrawImage(const ImageFrame& src, int32_t src_w, int32_t src_h, const ImageFrame& dest, int32_t dest_x,
               int32_t dest_y, float alpha) {
    if (!CheckCopy(src, src_w, src_h, dest, dest_x, dest_y)) return false;
    bool ok = true;
    KX2_REQUIRE(alpha >= 0.0f);
    KX2_REQUIRE(alpha <= 1.0f);
    if (!ok) return false;
    // Zero opacity succeeds without locking or writing.
    if (alpha == 0.0f) return true;
    ImageData& destData = *dest.GetImageData();
    ImageData& srcData = *src.GetImageData();
    // Both are locked for writing: the source first, then the destination.
    if (!LockBoth(srcData, destData, false)) return false;
    // Pairs weigh by alpha * 255, a last odd pixel by alpha * 256.
    const int32_t pairAlpha = static_cast<int32_t>(std::lround(alpha * 255.0f));
    const int32_t singleAlpha = static_cast<int32_t>(std::lround(alpha * 256.0f));
    for (int32_t y = 0; y < src_h; ++y) {
        const uint32_t* from = src.GetPixelAddress(0, y);
        uint32_t* to = dest.GetPixelAddress(dest_x, dest_y + y);
        int32_t x = 0;
        for (; x + 1 < src_w; x += 2) {
            // The weight is on a 256 scale. An opaque source at alpha 1 weighs 255 × 255 >> 8 =
            // 254.
            const int32_t w0 = static_cast<int32_t>(AlphaOf(from[x])) * pairAlpha >> 8;
            const int32_t w1 = static_cast<int32_t>(AlphaOf(from[x + 1])) * pairAlpha >> 8;
            if (w0 == 0 && w1 == 0) continue;
            // Two opaque pixels at full alpha copy their colours directly; the destination's alpha
            // is kept.
            if (w0 == 254 && w1 == 254) {
                to[x] = (to[x] & kAlphaMask) | (from[x] & kColorMask);
                to[x + 1] = (to[x + 1] & kAlphaMask) | (from[x + 1] & kColorMask);
                continue;
            }
            // Moves each colour by w0 / 256 of the way; the destination's alpha never changes.
            to[x] = BlendColor(to[x], from[x], w0);
            to[x + 1] = BlendColor(to[x + 1], from[x + 1], w1);
        }
        if (x < src_w) {
            // An opaque last pixel at alpha 1 weighs 255 × 256 >> 8 = 255.
            const int32_t w = static_cast<int32_t>(AlphaOf(from[x])) * singleAlpha >> 8;
            if (w != 0) to[x] = BlendColor(to[x], from[x], w);
        }
    }
    destData.Unlock();
    srcData.Unlock();
    return true;
}

void CopyPaddingPixels(ImageData* image, int32_t dest_x, int32_t dest_y, int32_t width, int32_t height) {
    bool ok = true;
    KX2_REQUIRE(image);
    if (!ok) return;
    // Needs one pixel of room on every side of the rectangle.
    KX2_REQUIRE(dest_x - 1 >= 0);
    KX2_REQUIRE(dest_y - 1 >= 0);
    KX2_REQUIRE(dest_x + width + 1 <= image->GetBufferWidth());
    KX2_REQUIRE(dest_y + height + 1 <= image->GetBufferHeight());
    // An empty rectangle returns without locking.
    if (!ok || width <= 0 || height <= 0 || !LockPixels(*image, false)) return;
    const int32_t right = dest_x + width - 1;
    const int32_t bottom = dest_y + height - 1;
    // Copies the edge rows outward. For example, dest_y 1 and height 4 copy row 1 into row 0 and
    // row 4 into row 5.
    for (int32_t x = dest_x; x <= right; ++x) {
        *image->GetPixelAddress(x, dest_y - 1) = *image->GetPixelAddress(x, dest_y);
        *image->GetPixelAddress(x, bottom + 1) = *image->GetPixelAddress(x, bottom);
    }
    // Copies the edge columns outward; the four diagonal corner pixels are not written.
    for (int32_t y = dest_y; y <= bottom; ++y) {
        *image->GetPixelAddress(dest_x - 1, y) = *image->GetPixelAddress(dest_x, y);
        *image->GetPixelAddress(right + 1, y) = *image->GetPixelAddress(right, y);
    }
    image->Unlock();
}

bool FillTransparentColors(ImageData* image, int32_t dest_x, int32_t dest_y, int32_t width, int32_t height) {
    bool ok = true;
    KX2_REQUIRE(image);
    if (!ok) return false;
    KX2_REQUIRE(dest_x >= 0);
    KX2_REQUIRE(dest_y >= 0);
    KX2_REQUIRE(dest_x + width <= image->GetBufferWidth());
    KX2_REQUIRE(dest_y + height <= image->GetBufferHeight());
    if (!ok || !LockPixels(*image, false)) return false;
    // Rectangles no larger than 2 × 2 are locked and unlocked unchanged, and the call still
    // returns true.
    if (width > 2 || height > 2) {
        typedef NeighbourFill F;
        F fill(*image, dest_x, dest_y, width, height);
        const int32_t r = width - 1;
        const int32_t b = height - 1;
        // Corners; a rectangle one pixel wide or high shares them.
        fill.Fill(0, 0, {F::kRight, F::kBelow});
        if (r > 0) fill.Fill(r, 0, {F::kLeft, F::kBelow});
        if (r > 0 && b > 0) fill.Fill(r, b, {F::kLeft, F::kAbove});
        if (b > 0) fill.Fill(0, b, {F::kRight, F::kAbove});
        // Fill writes only transparent pixels and reads only opaque ones, which never change, so
        // the order of the passes does not affect the result.
        for (int32_t x = 1; x < r; ++x) fill.Fill(x, 0, {F::kLeft, F::kRight, F::kBelow});
        for (int32_t x = 1; b > 0 && x < r; ++x) fill.Fill(x, b, {F::kLeft, F::kRight, F::kAbove});
        // Left edge, then right edge; the interior uses all four neighbours.
        for (int32_t y = 1; y < b; ++y) fill.Fill(0, y, {F::kAbove, F::kRight, F::kBelow});
        for (int32_t y = 1; r > 0 && y < b; ++y) fill.Fill(r, y, {F::kAbove, F::kLeft, F::kBelow});
        for (int32_t y = 1; y < b; ++y) {
            for (int32_t x = 1; x < r; ++x) fill.Fill(x, y, {F::kLeft, F::kRight, F::kAbove, F::kBelow});
        }
    }
    image->Unlock();
    return true;
}

}  // namespace ImageUtils
}  // namespace KX2
