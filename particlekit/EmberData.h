#pragma once
// The records of an effect file as the kit keeps them: curves, gradients,
// shapes and the small geometry block of mesh particles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {
class CAbstractFile;
}

namespace EmberParticles {

namespace EmberGraphics {
class CBitmap;
class ITexture;
class IVertexBuffer2;
}  // namespace EmberGraphics

class CEmberParticleLibrary;

// Thrown inside the reader when the content cannot be used; the loader turns it
// into "Invalid or corrupted .ember file".
struct SInvalidEmberFile {};

struct SCurveKey {
    float time;
    float value;
    uint32_t extra[5];  // kept, not used by evaluation
};

struct SCurve {
    std::vector<SCurveKey> keys;
    bool smooth = false;
    float Evaluate(float x) const;
};

struct SGradientKey {
    float time;
    float rgba[4];
};

struct SGradient {
    std::vector<SGradientKey> keys;
    uint32_t repeat = 0;
    bool random = false;
    void Evaluate(float x, float out[4]) const;
};

struct SEmberFrame {
    std::vector<unsigned char> image;
    float width = 0;
    float height = 0;
    EmberGraphics::CBitmap* bitmap = nullptr;
    EmberGraphics::ITexture* texture = nullptr;  // owned
};

struct SEmberShape {
    uint32_t id = 0;
    float speed = 0;
    bool pingPong = false;
    bool reverse = false;
    uint32_t loopLimit = 0;
    std::vector<SEmberFrame> frames;
    CEmberParticleLibrary* library = nullptr;
    int FrameAt(float ageSeconds) const;
};

struct SEmberBitmap {
    uint32_t id = 0;
    std::vector<unsigned char> image;
    EmberGraphics::CBitmap* bitmap = nullptr;
    EmberGraphics::ITexture* texture = nullptr;
};

struct SEmberMaterialMap {
    uint32_t values[5] = {};
    uint32_t bitmapId = 0;
    SEmberBitmap* bitmap = nullptr;
};

struct SEmberMaterial {
    uint32_t values[14] = {};
    bool hasMap[2] = {};
    SEmberMaterialMap maps[2];
};

namespace CEmberAse {

class CObject {
public:
    virtual ~CObject() = default;
    virtual int GetType() const = 0;
    virtual void Hook() {}
    virtual void Load(Engine::CAbstractFile& file, uint32_t version) = 0;

    uint32_t id = 0;
    float transform[12] = {};
};

struct SMappingChannel {
    std::vector<float> uv;              // u, v per texture vertex
    std::vector<uint32_t> faces;        // three texture-vertex indices per face
};

class CGeomObject : public CObject {
public:
    static constexpr uint32_t kMaxChannels = 128;
    // A mesh is drawn from one vertex of 24 bytes per face corner, in a buffer
    // whose size the device takes as an int.
    static constexpr uint32_t kMaxFaces = INT32_MAX / (3 * 24);
    ~CGeomObject() override;
    int GetType() const override { return 1; }
    void Load(Engine::CAbstractFile& file, uint32_t version) override;
    // Indices in range, and the first channel covering every face.
    bool IsValid() const;
    bool CanBuildMesh() const;

    std::vector<float> vertices;     // x, y, z
    std::vector<uint32_t> faces;     // three vertex indices per face
    std::vector<SMappingChannel> channels;
    uint32_t materialId = 0;
    SEmberMaterial* material = nullptr;
    EmberGraphics::IVertexBuffer2* meshBuffer = nullptr;  // owned
};

}  // namespace CEmberAse

struct SEmberInstance {
    uint32_t id = 0;
    uint32_t objectId = 0;
    float scale[3] = {1, 1, 1};
    CEmberAse::CGeomObject* object = nullptr;
};

struct SEmberGeometry {
    std::vector<SEmberBitmap> bitmaps;
    std::vector<SEmberMaterial> materials;
    std::vector<std::unique_ptr<CEmberAse::CGeomObject>> objects;
    std::vector<SEmberInstance> instances;
};

}  // namespace EmberParticles
