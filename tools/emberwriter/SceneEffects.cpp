#include "tools/emberwriter/SceneEffects.h"

#include <algorithm>
#include <cmath>

namespace EmberTools {
namespace {

// A white dot whose alpha falls off smoothly from the middle: `core` is the
// share of the radius that stays opaque.
Bytes SoftDot(int size, float core) {
    Bytes rgba;
    const float half = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - half, y + 0.5f - half) / half;
            const float t = std::clamp((1.0f - d) / (1.0f - core), 0.0f, 1.0f);
            const auto a = static_cast<unsigned char>(std::lround(255 * t * t * (3 - 2 * t)));
            rgba.insert(rgba.end(), {255, 255, 255, a});
        }
    }
    return EncodePng(rgba.data(), size, size);
}

Curve Keys(std::vector<std::pair<float, float>> keys, bool smooth = true) {
    Curve curve;
    for (const auto& key : keys) curve.keys.push_back({key.first, key.second, {}});
    curve.smooth = smooth;
    return curve;
}

enum LayerCurve {
    kLife = 0, kSize = 1, kSpeed = 3, kRate = 4, kOpacity = 5, kTurbulence = 6, kLifeVariation = 7,
    kSizeVariation = 8, kTurbulenceVariation = 10, kSpeedVariation = 11, kWindFactor = 19, kOpacityOverLife = 22,
};
enum EmitterCurve { kEmissionAngle = 7, kAngleSpread = 8, kShapeSize = 12 };

constexpr float kFramesPerSecond = 50;

// Particles of one shape with the life, size, speed, rate and opacity that
// tell the effects apart.
Layer Particles(uint32_t shapeId, float seconds, float size, float speed, float perSecond, float opacity) {
    Layer layer;
    layer.hasShape = true;
    layer.shapeId = shapeId;
    layer.sourceAlpha = true;
    layer.curves[kLife] = Curve::Constant(seconds * kFramesPerSecond);
    layer.curves[kSize] = Curve::Constant(size);
    layer.curves[kSpeed] = Curve::Constant(speed);
    layer.curves[kRate] = Curve::Constant(perSecond);
    layer.curves[kOpacity] = Curve::Constant(opacity);
    return layer;
}

// A line `length` wide emits at right angles to itself: straight down at
// angle 0, straight up at pi.
Emitter Line(const char* name, float length, float angle, float spread) {
    Emitter emitter;
    emitter.name = name;
    emitter.shape = 1;
    emitter.curves[kShapeSize] = Curve::Constant(length);
    emitter.curves[kEmissionAngle] = Curve::Constant(angle);
    emitter.curves[kAngleSpread] = Curve::Constant(spread);
    return emitter;
}

// Snowflakes of one depth: nearer ones are larger, brighter and faster. They
// fall `reach` pixels at most, fading in below the frame and out before it.
Layer Flakes(float size, float speed, float perSecond, float opacity, float reach) {
    Layer layer = Particles(1, reach / (speed * 1.15f), size, speed, perSecond, opacity);
    layer.colour.keys = {{0, 0.92f, 0.95f, 1.0f, 1}};
    layer.curves[kSizeVariation] = Curve::Constant(0.3f);
    layer.curves[kSpeedVariation] = Curve::Constant(0.15f);
    layer.curves[kTurbulence] = Curve::Constant(140);
    layer.curves[kTurbulenceVariation] = Curve::Constant(0.4f);
    layer.curves[kWindFactor] = Curve::Constant(1);
    layer.curves[kOpacityOverLife] = Keys({{0, 0}, {0.06f, 1}, {0.88f, 1}, {1, 0}});
    return layer;
}

// From a line across the top of the glass, drifting a little with the wind.
Emitter Snow() {
    Emitter snow = Line("snow", 70, 0, 0.16f);
    snow.wind[0] = 3;
    snow.layers = {Flakes(1.2f, 16, 7, 0.55f, 212), Flakes(1.8f, 24, 5, 0.8f, 212), Flakes(2.6f, 34, 2.5f, 0.95f, 212)};
    return snow;
}

// Sparks rise from the burning logs through the dark of the firebox and
// burn out before they reach the arch; their glow adds to the fire's.
Emitter Sparks() {
    Emitter sparks = Line("sparks", 24, 3.14159f, 0.3f);
    Layer layer = Particles(2, 0.85f, 2.4f, 84, 16, 1);
    layer.additive = true;
    layer.colour.keys = {{0, 1.0f, 0.9f, 0.55f, 1}, {0.4f, 1.0f, 0.6f, 0.15f, 1}, {1, 0.9f, 0.25f, 0.05f, 1}};
    layer.curves[kLifeVariation] = Curve::Constant(0.25f);
    layer.curves[kSizeVariation] = Curve::Constant(0.35f);
    layer.curves[kSpeedVariation] = Curve::Constant(0.2f);
    layer.curves[kTurbulence] = Curve::Constant(160);
    layer.curves[kOpacityOverLife] = Keys({{0, 0.6f}, {0.1f, 1}, {0.75f, 1}, {1, 0}});
    layer.curves[Layer::kOverLife[0]] = Keys({{0, 1}, {1, 0.5f}});  // size over life
    sparks.layers = {layer};
    return sparks;
}

}  // namespace

EmberFile SceneEffects() {
    EmberFile file;
    Shape flake;
    flake.name = "flake";
    flake.id = 1;
    flake.frames.push_back({SoftDot(16, 0.35f), 1, 1});
    Shape spark;
    spark.name = "spark";
    spark.id = 2;
    spark.frames.push_back({SoftDot(8, 0.3f), 1, 1});
    file.shapes = {flake, spark};
    file.emitters = {Snow(), Sparks()};
    return file;
}

}  // namespace EmberTools
