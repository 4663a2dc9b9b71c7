#pragma once

#include <cstdint>

namespace KX2 {

class ImageData;
class ImageFrame;

// Pixel work on 32-bit image data (0xAARRGGBB) on the CPU. Positions given
// with a frame are relative to the frame; those given with image data are
// absolute. A failed precondition is reported and touches no pixel.
namespace ImageUtils {

enum : int32_t { kBitDepth_32 = 4 };

// Raises the destination alpha to the source's where the source's is larger;
// the destination colour stays. The source is the top-left src_w x src_h.
bool CopyMaxColorChannel(const ImageFrame& src, int32_t src_w, int32_t src_h, const ImageFrame& dest,
                         int32_t dest_x, int32_t dest_y);
bool FillRect(const ImageFrame& dest, int32_t dest_x, int32_t dest_y, int32_t dest_w, int32_t dest_h,
              uint32_t value);
// Blends the source colour over the destination by the source alpha times
// `alpha`; the destination alpha stays.
bool DrawImage(const ImageFrame& src, int32_t src_w, int32_t src_h, const ImageFrame& dest, int32_t dest_x,
               int32_t dest_y, float alpha);
// Copies the rectangle's edge pixels into the one-pixel border around it
// (not its corners), so that filtering at the edge samples the picture.
void CopyPaddingPixels(ImageData* image, int32_t dest_x, int32_t dest_y, int32_t width, int32_t height);
// Gives fully transparent pixels the colour of an opaque neighbour inside the
// rectangle, keeping them transparent, so that filtering does not bleed in
// the colour of invisible pixels.
bool FillTransparentColors(ImageData* image, int32_t dest_x, int32_t dest_y, int32_t width, int32_t height);

}  // namespace ImageUtils
}  // namespace KX2
