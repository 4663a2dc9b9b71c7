#pragma once
// A float RGBA canvas with anti-aliased shapes given by signed distances.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ScenePaint {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

inline Color Rgb(uint32_t hex, float a = 1.0f) {
    return Color{((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, a};
}
inline Color Mix(const Color& x, const Color& y, float t) {
    return Color{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
inline Color Scale(const Color& c, float k) { return Color{c.r * k, c.g * k, c.b * k, c.a}; }
inline float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline float Smooth(float e0, float e1, float v) {
    const float t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Distance to a shape: negative inside.
using Shape = std::function<float(float, float)>;
using Paint = std::function<Color(float, float)>;

Shape Circle(float cx, float cy, float r);
Shape Ellipse(float cx, float cy, float rx, float ry);
Shape Box(float x0, float y0, float x1, float y1, float radius = 0);
Shape Capsule(float ax, float ay, float bx, float by, float r);
Shape Polygon(std::vector<float> xy);
Shape Union(Shape a, Shape b);
Shape Subtract(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);

// Smooth value noise in [0, 1].
float Noise(float x, float y, uint32_t seed = 0);
float Fractal(float x, float y, int octaves, uint32_t seed = 0);

// Where a fill may reach; empty means everywhere.
struct Bounds {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class Canvas {
public:
    Canvas(int width, int height, Color fill = Color{0, 0, 0, 0});

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    Color& At(int x, int y) { return m_Pixels[static_cast<size_t>(y) * m_Width + x]; }
    const Color& At(int x, int y) const { return m_Pixels[static_cast<size_t>(y) * m_Width + x]; }

    // Source-over inside the shape; `soft` widens the edge beyond one pixel.
    // Only pixels inside `bounds` are looked at (all when it is empty).
    void Fill(const Shape& shape, const Paint& paint, float soft = 0.0f, Bounds bounds = Bounds());
    void Fill(const Shape& shape, Color color, float soft = 0.0f, Bounds bounds = Bounds()) {
        Fill(shape, [color](float, float) { return color; }, soft, bounds);
    }
    // Source-over of one pixel, `coverage` of it covered.
    void Blend(int x, int y, const Color& c, float coverage = 1.0f);
    // Adds light: a radial glow of `color` times `strength`, falling to 0 at `radius`.
    void Glow(float cx, float cy, float radius, Color color, float strength);
    // Draws another canvas at (x, y), source-over.
    void Draw(const Canvas& other, int x, int y, float alpha = 1.0f);
    // Pixels within [x0, x1) x [y0, y1) as a new canvas.
    Canvas Crop(int x0, int y0, int x1, int y1) const;

    // 8-bit RGBA, top row first.
    std::vector<unsigned char> Bytes() const;

private:
    int m_Width;
    int m_Height;
    std::vector<Color> m_Pixels;
};

}  // namespace ScenePaint
