/*
 * Paints anti-aliased vector pictures into a floating-point RGBA canvas. Shapes are signed
 * distance functions, negative inside, built by Circle, Ellipse, Box, Capsule and Polygon and
 * combined with min and max. Fill samples a shape at pixel centres, turns the distance into
 * coverage and blends the paint over each pixel. Glow adds radial light, Draw composites one
 * canvas onto another, and Bytes converts the result to 8-bit RGBA. Noise and Fractal give smooth
 * deterministic values in 0..1 for texture.
 */
#include "tools/scenepaint/Canvas.h"

namespace ScenePaint {

Shape Circle(float cx, float cy, float r) {
    // Exact distance: the distance to the centre minus the radius.
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Shape Ellipse(float cx, float cy, float rx, float ry) {
    // Scaled circle distance, corrected by the gradient so edges stay one pixel wide.
    return [=](float x, float y) {
        // Example: rx 10 and ry 5 at (cx+20, cy) give k 2 and g 0.2, so (2−1)·2/0.2 = 10, the true
        // distance. At the centre a fixed −min(rx, ry) avoids dividing by zero.
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        const float k = std::hypot(dx, dy);
        const float g = std::hypot(dx / rx, dy / ry);
        return k < 1e-6f ? -std::min(rx, ry) : (k - 1) * k / std::max(g, 1e-6f);
    };
}

Shape Box(float x0, float y0, float x1, float y1, float radius) {
    // Rounded rectangle: the half-extents shrink by radius, and the distance is pushed back out by
    // it, so the corners become quarter circles.
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    return [=](float x, float y) {
        // q is the offset beyond the shrunk box on each axis. Box(0,0,10,10) at (12,5) gives q (2,
        // −5) and distance 2. Fully inside, the larger of the two negative values is the distance.
        const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Shape Capsule(float ax, float ay, float bx, float by, float r) {
    return [=](float x, float y) {
        const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        const float len2 = dx * dx + dy * dy;
        // Projects the point onto the segment, clamped to its ends; a zero-length segment acts as
        // a circle at a.
        const float t = len2 > 0 ? Clamp01((px * dx + py * dy) / len2) : 0;
        return std::hypot(px - dx * t, py - dy * t) - r;
    };
}

// xy holds the vertices in order as x,y pairs; the last vertex joins the first.
Shape Polygon(std::vector<float> xy) {
    return [xy](float x, float y) {
        const size_t n = xy.size() / 2;
        float best = 1e30f;
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float ax = xy[2 * j], ay = xy[2 * j + 1], bx = xy[2 * i], by = xy[2 * i + 1];
            const float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
            // Nearest point on edge j→i, clamped to the segment.
            const float t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
            best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
            // Even-odd rule: flip for each edge that crosses the horizontal line through the point
            // to its right. Edges with both ends on one side, horizontal ones included, never
            // reach the division by ey.
            if ((ay > y) != (by > y) && x < ax + (y - ay) * ex / ey) inside = !inside;
        }
        return inside ? -best : best;
    };
}

// Union keeps the smaller distance, intersection the larger, and subtraction intersects a with b
// negated. The sign is right everywhere, but the value is not always the true distance away from
// the boundary.
Shape Union(Shape a, Shape b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Shape Subtract(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
Shape Intersect(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

namespace {

// Maps a lattice point and seed to a value in 0..1, taken from the low 24 bits of the mixed hash;
// the same inputs always give the same value.
float Hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / 16777215.0f;
}

}  // namespace

float Noise(float x, float y, uint32_t seed) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    // Fractional position in the cell, eased by 3f²−2f³ so that neighbouring cells meet smoothly.
    const float fx = x - ix, fy = y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed),
                d = Hash(ix + 1, iy + 1, seed);
    // Bilinear blend of the four corner values. At an integer point it returns that corner's hash,
    // and the result always stays within 0..1.
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

// Sums octaves of Noise, each at 2.03× the frequency and half the amplitude, with its own seed.
// The sum is divided by the total amplitude so it stays in 0..1; for 3 octaves the weights 0.5,
// 0.25 and 0.125 total 0.875.
float Fractal(float x, float y, int octaves, uint32_t seed) {
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * Noise(x, y, seed + static_cast<uint32_t>(i) * 17u);
        norm += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

// Pixels are stored row-major, width × height, all set to fill.
Canvas::Canvas(int width, int height, Color fill)
    : m_Width(width), m_Height(height), m_Pixels(static_cast<size_t>(width) * height, fill) {}

// Source-over with straight alpha. Source alpha is the colour's alpha times coverage, and the
// stored colour is the alpha-weighted mix. Over a transparent pixel the result is the source
// colour at alpha sa; zero source alpha changes nothing.
void Canvas::Blend(int x, int y, const Color& c, float coverage) {
    Color& d = At(x, y);
    const float sa = Clamp01(c.a * coverage);
    if (sa <= 0) return;
    const float oa = sa + d.a * (1 - sa);
    if (oa <= 0) return;
    d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
    d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
    d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
    d.a = oa;
}

void Canvas::Fill(const Shape& shape, const Paint& paint, float soft, Bounds bounds) {
    // Coverage falls off within ±edge of the outline; a hard edge still spans half a pixel on each
    // side.
    const float edge = 0.5f + soft;
    int x0 = 0, y0 = 0, x1 = m_Width, y1 = m_Height;
    // Bounds are used only when x1 > x0; otherwise the whole canvas is scanned. They are widened
    // by ceil(edge)+1 and clipped to the canvas, so soft 4 gives edge 4.5 and a 6-pixel margin.
    if (bounds.x1 > bounds.x0) {
        const int margin = static_cast<int>(std::ceil(edge)) + 1;
        x0 = std::max(0, static_cast<int>(bounds.x0) - margin);
        y0 = std::max(0, static_cast<int>(bounds.y0) - margin);
        x1 = std::min(m_Width, static_cast<int>(bounds.x1) + margin);
        y1 = std::min(m_Height, static_cast<int>(bounds.y1) + margin);
    }
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Shapes and paints are sampled at pixel centres.
            const float px = x + 0.5f, py = y + 0.5f;
            const float d = shape(px, py);
            if (d >= edge) continue;
            // For hard edges, distance 0 gives coverage 0.5 and −0.5 gives full coverage. Soft
            // edges use Smooth across −edge..edge.
            const float coverage = soft > 0 ? Smooth(edge, -edge, d) : Clamp01(0.5f - d);
            Blend(x, y, paint(px, py), coverage);
        }
    }
}

void Canvas::Glow(float cx, float cy, float radius, Color color, float strength) {
    // The box around the circle, clipped to the canvas.
    const int x0 = std::max(0, static_cast<int>(cx - radius)), x1 = std::min(m_Width, static_cast<int>(cx + radius) + 1);
    const int y0 = std::max(0, static_cast<int>(cy - radius)), y1 = std::min(m_Height, static_cast<int>(cy + radius) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // t falls linearly from 1 at the centre to 0 at the radius; the light weight is k =
            // strength·t².
            const float t = 1 - std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
            if (t <= 0) continue;
            const float k = strength * t * t;
            Color& d = At(x, y);
            // Light on a transparent pixel makes it show.
            const float a = std::max(d.a, Clamp01(k * color.a));
            if (a <= 0) continue;
            // The colour gains the light weighted by k and is renormalised by the new alpha. Alpha
            // only ever rises, so glow never makes a pixel more transparent.
            d.r = (d.r * d.a + color.r * k) / a;
            d.g = (d.g * d.a + color.g * k) / a;
            d.b = (d.b * d.a + color.b * k) / a;
            d.a = a;
        }
    }
}

// Composites other with its top-left corner at (ox, oy), skipping pixels that fall off this
// canvas; alpha scales each source pixel's coverage.
void Canvas::Draw(const Canvas& other, int ox, int oy, float alpha) {
    for (int y = 0; y < other.m_Height; ++y) {
        for (int x = 0; x < other.m_Width; ++x) {
            const int tx = ox + x, ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= m_Width || ty >= m_Height) continue;
            Blend(tx, ty, other.At(x, y), alpha);
        }
    }
}

// Copies the pixels of the half-open rectangle [x0,x1)×[y0,y1) into a new canvas without blending.
Canvas Canvas::Crop(int x0, int y0, int x1, int y1) const {
    Canvas out(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out.At(x - x0, y - y0) = At(x, y);
    return out;
}

std::vector<unsigned char> Canvas::Bytes() const {
    std::vector<unsigned char> out(m_Pixels.size() * 4);
    for (size_t i = 0; i < m_Pixels.size(); ++i) {
        const Color& c = m_Pixels[i];
        const float a = Clamp01(c.a);
        // Fully clear pixels carry no colour, so they compress to nothing.
        const bool clear = a < 0.5f / 255;
        // The threshold 0.5/255 is the point below which alpha rounds to 0, so such pixels come
        // out as 0, 0, 0, 0.
        out[i * 4 + 0] = clear ? 0 : static_cast<unsigned char>(std::lround(Clamp01(c.r) * 255));
        out[i * 4 + 1] = clear ? 0 : static_cast<unsigned char>(std::lround(Clamp01(c.g) * 255));
        out[i * 4 + 2] = clear ? 0 : static_cast<unsigned char>(std::lround(Clamp01(c.b) * 255));
        out[i * 4 + 3] = static_cast<unsigned char>(std::lround(a * 255));
    }
    return out;
}

}  // namespace ScenePaint
