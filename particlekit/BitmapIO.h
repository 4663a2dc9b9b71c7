#pragma once
// The kit's image readers: JPEG, PNG and JPEG 2000 through their libraries,
// TGA, DDS and PSD by our own code. Every image decodes to R, G, B, A bytes per
// pixel, top row first. A damaged image is refused, never trusted.
#include "particlekit/BitmapFile.h"

#include <cstdint>
#include <memory>

namespace CBitmapIO {

enum EImageType { kUnknown = 0, kJpeg = 1, kJpeg2000 = 2, kTga = 3, kDds = 4, kPsd = 5, kPng = 6 };

// Larger pictures are refused: no particle frame needs them, and a damaged
// header must not make us allocate gigabytes.
constexpr int kMaxSide = 16384;

struct CImage {
    int width = 0;
    int height = 0;
    std::unique_ptr<unsigned char[]> pixels;

    // False (and the image empty) when the size is not acceptable.
    bool Allocate(int w, int h);
    void Clear();
    unsigned char* Pixel(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// An n-bit channel value as 8 bits: narrower values repeat their bits, so
// the largest gives 255 (a plain shift gives 248 for five bits); wider ones
// keep their top 8 bits.
unsigned char Widen(uint32_t value, int bits);

bool Load(CImage& image, CFile* file);
int GetImageType(CFile* file);
bool LoadJpeg(CImage& image, CFile* file);
bool LoadPng(CImage& image, CFile* file);
bool LoadJpeg2000(CImage& image, CFile* file);
bool LoadTga(CImage& image, CFile* file);
bool LoadDds(CImage& image, CFile* file);
bool LoadPsd(CImage& image, CFile* file);

}  // namespace CBitmapIO
