// The fire in the fireplace: frames of flickering flames, in a loop.
#include "tools/scenepaint/Scene.h"

namespace ScenePaint {
namespace {

// The fire's angle constant: one whole turn in radians, used to turn `turn` into a point on a
// circle.
constexpr float kTau = 6.2831853f;

// Noise that comes back to where it started after a whole turn of `turn`.
float LoopNoise(float x, float y, float turn, uint32_t seed) {
    // Walks a circle of radius 1.7 in noise space, so turn 0 and turn 1 sample the same point and
    // the flames loop without a seam.
    return Noise(x + 1.7f * std::cos(turn * kTau), y + 1.7f * std::sin(turn * kTau), seed);
}

// Heat in [0, 1]: u runs across the frame from -1 to 1, v up from the embers, with about 1 near
// the top; seven tongues are summed, then shaped and roughened.
float Heat(float u, float v, float turn) {
    if (v < -0.08f || v > 1.1f) return 0;
    // The flames waver more the higher they reach.
    u += 0.3f * (LoopNoise(u * 1.4f, v * 2.2f, turn, 75) - 0.5f) * Clamp01(v * 1.5f);
    float heat = 0;
    const int tongues = 7;
    for (int i = 0; i < tongues; ++i) {
        const float phase = turn + i * 0.37f;
        // Tongue centres are evenly spaced: i = 0 gives -0.6, i = 3 gives 0, i = 6 gives 0.6.
        const float centre = -0.6f + 1.2f * i / (tongues - 1);
        const float height = (0.45f + 0.5f * LoopNoise(i * 3.1f, 0.5f, phase, 71)) * (1 - 0.45f * std::fabs(centre));
        const float width = 0.24f * std::pow(Clamp01(1 - v / height), 0.6f);
        // Above a tongue's tip the width is 0, and skipping here keeps the next line from dividing
        // by it.
        if (width <= 0) continue;
        const float across = Clamp01(1 - std::fabs(u - centre) / width);
        heat += std::sqrt(across) * (1 - 0.7f * v / height) * 0.7f;
    }
    const float envelope = Clamp01(1 - u * u * 1.2f);
    const float n = LoopNoise(u * 2.6f, v * 3.2f, turn, 73);
    return Clamp01(heat * envelope * (0.75f + 0.5f * n) - 0.06f * v);
}

Color FireColor(float heat) {
    Color c = Mix(Rgb(0xa0200a), Rgb(0xff6a16), Smooth(0.1f, 0.4f, heat));
    c = Mix(c, Rgb(0xffc23a), Smooth(0.4f, 0.7f, heat));
    c = Mix(c, Rgb(0xfff4c8), Smooth(0.72f, 0.95f, heat));
    // Heat under 0.03 gives alpha 0, and FireFrame then leaves that pixel alone.
    c.a = Smooth(0.03f, 0.3f, heat);
    return c;
}

Canvas FireFrame(int width, int height, float turn) {
    Canvas frame(width, height);
    // Embers glow under the flames.
    frame.Glow(width / 2.0f, height - 14.0f, width * 0.55f, Rgb(0xff5a14), 0.45f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f - width / 2.0f) / (width / 2.0f);
            const float v = (height - 12 - (y + 0.5f)) / (height - 16.0f);
            const Color c = FireColor(Heat(u, v, turn));
            if (c.a > 0) frame.Blend(x, y, c);
        }
    }
    return frame;
}

}  // namespace

Canvas PaintFire(int frames, int columns, int frameWidth, int frameHeight) {
    // Rows round up: 10 frames in 4 columns give 3 rows.
    const int rows = (frames + columns - 1) / columns;
    Canvas sheet(frameWidth * columns, frameHeight * rows);
    // Frame i takes turn i / frames, so the last frame stops short of turn 1, which would repeat
    // frame 0.
    for (int i = 0; i < frames; ++i)
        sheet.Draw(FireFrame(frameWidth, frameHeight, static_cast<float>(i) / frames), (i % columns) * frameWidth,
                   (i / columns) * frameHeight);
    return sheet;
}

}  // namespace ScenePaint
