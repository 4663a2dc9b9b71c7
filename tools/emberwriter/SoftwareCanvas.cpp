/*
 * Rasterises recorded quads onto an RGBA byte canvas in software. RasterizeQuads clears the canvas
 * to opaque black and splits each quad into triangles 0-1-2 and 0-2-3. Triangle walks each
 * triangle's clipped bounding box and tests pixel centres with edge functions. It samples the
 * texture nearest and blends into the canvas. Quads are drawn in recording order, so later ones
 * blend over earlier ones.
 */
#include "tools/emberwriter/SoftwareCanvas.h"

#include <algorithm>
#include <cmath>

namespace EmberTools {
namespace {

struct Colour {
    float r, g, b, a;
};

Colour Unpack(uint32_t c, bool rgba)
{
    // The top byte is alpha. With rgba set the low byte is red, otherwise bits 16–23 are. For
    // example, 0xFF0000FF with rgba unpacks to opaque red.
    const float a = float(c >> 24) / 255, x = float((c >> 16) & 255) / 255, g = float((c >> 8) & 255) / 255,
                y = float(c & 255) / 255;
    return rgba ? Colour{y, g, x, a} : Colour{x, g, y, a};
}

float Edge(float ax, float ay, float bx, float by, float px, float py)
{
    // This is twice the signed area of triangle a, b, p; its sign tells which side of edge a–b the
    // point p lies on.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

void Triangle(std::vector<unsigned char>& canvas, int width, int height, const RecordedVertex* v[3],
              const RecordingDevice::TextureRecord* texture, int srcFactor, int dstFactor, bool rgba)
{
    const float area = Edge(v[0]->x, v[0]->y, v[1]->x, v[1]->y, v[2]->x, v[2]->y);
    // Near-zero-area triangles are skipped, so the weights below never divide by a vanishing area.
    if (std::fabs(area) < 1e-6f)
        return;
    // The bounding box is clamped to the canvas, so pixels outside it are never visited.
    const int x0 = std::max(0, int(std::floor(std::min({v[0]->x, v[1]->x, v[2]->x}))));
    const int x1 = std::min(width - 1, int(std::ceil(std::max({v[0]->x, v[1]->x, v[2]->x}))));
    const int y0 = std::max(0, int(std::floor(std::min({v[0]->y, v[1]->y, v[2]->y}))));
    const int y1 = std::min(height - 1, int(std::ceil(std::max({v[0]->y, v[1]->y, v[2]->y}))));
    // Only corner 0's colour is used, so the whole triangle is flat-shaded.
    const Colour c = Unpack(v[0]->colour, rgba);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float w0 = Edge(v[1]->x, v[1]->y, v[2]->x, v[2]->y, px, py) / area;
            const float w1 = Edge(v[2]->x, v[2]->y, v[0]->x, v[0]->y, px, py) / area;
            const float w2 = 1 - w0 - w1;
            // Dividing by the signed area makes the weights non-negative inside for either
            // winding, so both orientations fill.
            if (w0 < 0 || w1 < 0 || w2 < 0)
                continue;
            Colour t{1, 1, 1, 1};
            if (texture && texture->width > 0 && texture->height > 0) {
                const float u = w0 * v[0]->u + w1 * v[1]->u + w2 * v[2]->u;
                const float s = w0 * v[0]->v + w1 * v[1]->v + w2 * v[2]->v;
                // This is nearest sampling: u and v are scaled to texels and clamped, so u = 1.0
                // hits the last texel, not one past it.
                const int tx = std::clamp(int(u * texture->width), 0, texture->width - 1);
                const int ty = std::clamp(int(s * texture->height), 0, texture->height - 1);
                const unsigned char* p = &texture->rgba[(size_t(ty) * texture->width + tx) * 4];
                t = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
            }
            const Colour src{t.r * c.r, t.g * c.g, t.b * c.b, t.a * c.a};
            // Source factor 4 means source alpha and destination factor 5 means one minus source
            // alpha. Any other value counts as one, so two unrecognised factors add.
            const float sf = srcFactor == 4 ? src.a : 1.0f;
            const float df = dstFactor == 5 ? 1.0f - src.a : 1.0f;
            // Only the three colour channels are written; the canvas alpha stays 255.
            unsigned char* d = &canvas[(size_t(y) * width + x) * 4];
            const float in[3] = {src.r, src.g, src.b};
            for (int ch = 0; ch < 3; ++ch)
                d[ch] = static_cast<unsigned char>(std::min(255.0f, in[ch] * sf * 255.0f + d[ch] * df + 0.5f));
        }
    }
}

}  // namespace

std::vector<unsigned char> RasterizeQuads(const RecordingDevice& device, int width, int height)
{
    std::vector<unsigned char> canvas(size_t(width) * height * 4, 0);
    for (size_t i = 3; i < canvas.size(); i += 4)
        canvas[i] = 255;
    for (const RecordedQuad& quad : device.quads) {
        const RecordingDevice::TextureRecord* texture =
            quad.texture >= 0 && size_t(quad.texture) < device.textures.size() ? &device.textures[quad.texture] : nullptr;
        const RecordedVertex* first[3] = {&quad.corners[0], &quad.corners[1], &quad.corners[2]};
        const RecordedVertex* second[3] = {&quad.corners[0], &quad.corners[2], &quad.corners[3]};
        Triangle(canvas, width, height, first, texture, quad.blendSrc, quad.blendDst, device.rgba);
        Triangle(canvas, width, height, second, texture, quad.blendSrc, quad.blendDst, device.rgba);
    }
    return canvas;
}

}  // namespace EmberTools
