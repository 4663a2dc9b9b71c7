#pragma once
// The CPU rasterizer behind the device: triangles and lines in screen space,
// Direct3D 9 rules. Pixel centres lie on integer coordinates; positions snap to
// 1/256 pixel; an edge through a pixel centre owns it only when it is a top or
// a left edge. Colours are Gouraud-interpolated and rounded per pixel; texture
// coordinates are affine. 8-bit products round to nearest (a x 255 / 255 == a),
// bilinear weights are 1/256 steps, rounded along u, then along v.
//
// Lines: along the major axis the pixel centres c with start <= c < end (in the
// direction of drawing) are lit, each at the minor coordinate rounded half up;
// so strips draw shared vertices once and the last vertex not at all.

#include <cstdint>

namespace D3D9Layer {

struct PixelBuffer {
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in pixels
    bool hasAlpha = true;
};

enum class Source : uint8_t { Diffuse, Texture, Modulate };

struct RasterState {
    PixelBuffer target;
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // half-open
    int cullMode = 3;                                    // D3DCULL values
    Source colorSource = Source::Diffuse;
    Source alphaSource = Source::Diffuse;
    PixelBuffer texture;  // bits null: samples read opaque black
    bool magLinear = false;
    bool minLinear = false;
    bool wrapU = true;
    bool wrapV = true;
    bool blend = false;
    int srcBlend = 2, destBlend = 1, blendOp = 1;  // D3DBLEND/D3DBLENDOP values
    int srcBlendAlpha = 2, destBlendAlpha = 1, blendOpAlpha = 1;
};

struct RasterVertex {
    float x, y;
    uint32_t color;  // A8R8G8B8
    float u, v;
};

class Rasterizer {
public:
    void SetState(const RasterState& state);
    void Triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
    void Line(const RasterVertex& a, const RasterVertex& b);

    struct Setup;
    enum class Kernel : uint8_t { Copy, AlphaBlend, Additive, Generic };

private:
    void ClipAndDraw(const RasterVertex* v);
    void DrawSnapped(const RasterVertex* v);
    void Span(const Setup& s, int y, int x0, int x1);
    void ShadeRun(const Setup& s, int y, int x0, int n, uint32_t* out);
    void Blend(uint32_t* dst, const uint32_t* src, int n) const;

    RasterState m_State;
    Kernel m_Kernel = Kernel::Copy;
    bool m_NeedsTexture = false;
};

// Fills a rectangle of a buffer with one colour (alpha forced for X8 buffers).
void FillRect(const PixelBuffer& buffer, int x0, int y0, int x1, int y1, uint32_t color);

// Round-to-nearest 8-bit product: Mul255(a, 255) == a.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace D3D9Layer
