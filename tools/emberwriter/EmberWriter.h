#pragma once
// Writes .ember effect files in exactly the layout the kit reads, with options
// that damage a file on purpose for tests.
#include "tools/emberwriter/ImageEncode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EmberTools {

struct Key {
    float time;
    float value;
    uint32_t extra[5];
};

struct Curve {
    std::vector<Key> keys;
    bool smooth = false;
    static Curve Constant(float value) { return {{{0, value, {}}}, false}; }
};

struct GradientKey {
    float time, r, g, b, a;
};

struct Gradient {
    std::vector<GradientKey> keys = {{0, 1, 1, 1, 1}};
    uint32_t repeat = 0;
    bool random = false;
};

struct Bitmap {
    uint32_t id = 0;
    std::string name;
    Bytes image;
};

struct MaterialMap {
    uint32_t values[5] = {};
    uint32_t bitmapId = 0;
};

struct Material {
    uint32_t values[14] = {};
    bool hasMap[2] = {};
    MaterialMap maps[2];
};

struct MappingChannel {
    std::vector<float> uv;
    std::vector<uint32_t> faces;
};

struct Mesh {
    uint32_t type = 1;
    uint32_t id = 0;
    std::string name;
    float transform[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::vector<float> vertices;
    std::vector<uint32_t> faces;
    std::vector<MappingChannel> channels;
    uint32_t materialId = 0;
};

struct Instance {
    uint32_t id = 0;
    uint32_t objectId = 0;
    float scale[3] = {1, 1, 1};
};

struct Frame {
    Bytes image;  // an encoded image file
    float width = 16;
    float height = 16;
};

struct Shape {
    std::string name;
    uint32_t id = 0;
    std::vector<Frame> frames;
    uint32_t loopLimit = 0;
    float speed = 0;
    bool reverse = false;
    bool pingPong = false;
};

struct InstanceEntry {
    uint32_t id = 0;
    uint32_t weight = 1;
    float scale = 1;
    bool randomOrientation = false;
};

struct Emitter;

// Curves in file order; the indices match the kit's layer curve order.
struct Layer {
    enum { kCurves = 38 };
    // Over-life curves default to one key of 1.0, so particles have size and opacity.
    static const int kOverLife[10];
    Layer();
    bool hasShape = false;
    uint32_t shapeId = 0;
    std::string name;
    bool additive = false;
    uint32_t directionMode = 0;
    float angle = 0;
    bool mirrorH = false;
    bool mirrorV = false;
    uint32_t flags = 0;
    Gradient colour;
    Curve curves[kCurves];
    float attachment = 0;
    bool newestFirst = false;
    std::vector<Emitter> children;
    uint32_t orientationMode = 0;
    float rotation[3] = {};
    std::vector<InstanceEntry> instances;
    bool sourceAlpha = false;
    uint32_t burstSize = 0;
    float pivot[2] = {};
};

struct Emitter {
    enum { kCurves = 19 };
    Emitter();
    Curve curves[kCurves];  // in file order; the wind and layers sit between 15 and 16
    float wind[2] = {};
    std::vector<Layer> layers;
    std::string name;
    float colour[4] = {1, 1, 1, 1};
    bool evenSpacing = false;
    uint32_t pointCount = 0;
    bool reverse = false;
    bool bothDirections = false;
    uint32_t shape = 0;
    bool is3D = false;
    uint32_t childMoment = 0;
    float aux = 100.0f;
};

struct EmberFile {
    uint32_t version = 0x24000;
    std::vector<Bitmap> bitmaps;
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Instance> instances;
    std::vector<Shape> shapes;
    std::vector<Emitter> emitters;
};

struct Damage {
    bool extraByte = false;
    size_t truncateTo = SIZE_MAX;
    uint32_t meshFaces = 0;  // nonzero: the face count every mesh claims
};

Bytes Write(const EmberFile& file, const Damage& damage = {});

// A solid square frame image, as 32-bit TGA or PNG.
Bytes SolidFrame(bool png, int size, unsigned char r, unsigned char g, unsigned char b, unsigned char a);
// A file that uses every feature of the format.
EmberFile SampleFile(bool pngFrames);

}  // namespace EmberTools
