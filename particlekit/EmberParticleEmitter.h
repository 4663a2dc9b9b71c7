/*
 * Declares the emitter's data: the records read from a file, the running state of a layer, and the
 * emitter class the engine drives through IEmberParticleEmitter. A prototype owns its SEmitterDef.
 * That record owns its SLayerDef records, which in turn own their child prototypes. Copies only
 * point at these records. Each CEmberLayer pairs one layer definition with its live particle list.
 * The two curve enums index the curve tables in file order.
 */
#pragma once
#include "particlekit/EmberData.h"
#include "particlekit/EmberInterfaces.h"
#include "particlekit/Particle.h"

#include <memory>
#include <string>
#include <vector>

namespace EmberParticles {

class CEmberFile;
class CEmberParticleEmitter;

// Emitter curves, in file order.
enum EEmitterCurve {
    // These index SEmitterDef::curves and m_values; kEmitterCurves is the count, so any new entry
    // must keep its file position and stay before it.
    kELife, kESize, kERate, kESpin, kESpeed, kEOpacity, kETurbulence, kEAngle, kESpread, kEWeight, kEScale,
    kEShapeAngle, kEShapeSize, kEColourBlend, kEWindFactor, kEUnused, kEOrbit, kEAttraction, kEMeshSpin,
    kEmitterCurves
};

// Layer curves, in file order.
enum ELayerCurve {
    kLLife, kLSize, kLSpin, kLSpeed, kLRate, kLOpacity, kLTurbulence, kLLifeVar, kLSizeVar, kLRateVar,
    kLTurbulenceVar, kLSpeedVar, kLSizeOverLife, kLTurbulenceOverLife, kLSpeedOverLife, kLSpinOverLife, kLWeight,
    kLWeightOverLife, kLWeightVar, kLWind, kLWindVar, kLWindOverLife, kLOpacityOverLife,
    // Unused slots keep the later curves at their file positions.
    kLUnused36, kLUnused37, kLUnused38,
    kLElevationA, kLElevationB, kLOrbit, kLAttraction, kLUnused49, kLUnused50, kLOrbitOverLife,
    kLAttractionOverLife, kLSpinVar,
    kLMeshSpin, kLMeshSpinVar, kLMeshSpinOverLife,
    // kLayerCurves sizes SLayerDef::curves.
    kLayerCurves
};

// Bit values stored in SLayerDef::flags; HasInfiniteLayers tests kImmortal.
enum ELayerFlags { kBurst = 1, kImmortal = 2, kRandomSpin = 4 };

struct SInstanceEntry {
    uint32_t id = 0;
    uint32_t weight = 0;
    float scale = 1;
    bool randomOrientation = false;
    // A plain pointer; this struct never deletes it.
    SEmberInstance* instance = nullptr;
};

// A layer as read from the file; shared by every copy of its emitter.
struct SLayerDef {
    bool hasShape = false;
    uint32_t shapeId = 0;
    bool additive = false;
    uint32_t directionMode = 0;
    float angle = 0;
    bool mirrorH = false;
    bool mirrorV = false;
    uint32_t flags = 0;
    SGradient gradient;
    SCurve curves[kLayerCurves];
    float attachment = 0;
    bool newestFirst = false;
    // Child prototypes owned by this layer record, so they live as long as it does.
    std::vector<std::unique_ptr<CEmberParticleEmitter>> children;
    uint32_t orientationMode = 0;
    float rotation[3] = {};
    std::vector<SInstanceEntry> instances;
    bool sourceAlpha = false;
    uint32_t burstSize = 0;
    float pivot[2] = {};
    SEmberShape* shape = nullptr;
};

// An emitter record as read from the file; shared by every copy.
struct SEmitterDef {
    SCurve curves[kEmitterCurves];
    float wind[2] = {};
    // CEmberLayer::def points into these records, so they must outlive every emitter bound to
    // them, copies included.
    std::vector<std::unique_ptr<SLayerDef>> layers;
    std::string name;
    // GetName tests this flag rather than whether name is empty.
    bool hasName = false;
    float colour[4] = {};
    bool evenSpacing = false;
    uint32_t pointCount = 0;
    bool reverse = false;
    bool bothDirections = false;
    uint32_t shape = 0;
    bool is3D = false;
    uint32_t childMoment = 0;
    // GetAuxValue returns this, so a record that never sets it reports 100.
    float aux = 100.0f;
};

// A layer's running state inside one emitter.
struct CEmberLayer {
    const SLayerDef* def = nullptr;
    CEmberParticleEmitter* emitter = nullptr;
    // Particles link through prev and next; ReleaseParticle updates head and tail when it removes
    // an end particle.
    SParticle* head = nullptr;  // newest
    SParticle* tail = nullptr;  // oldest
    // ReleaseParticle decrements this, and GetNumParticles adds it to the children's counts.
    int count = 0;
    // ClearParticles zeroes this together with burstDone.
    float remainder = 0;
    bool burstDone = false;
    float rotation[9] = {};
    bool hasRotation = false;
    float orientation[9] = {};
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    float frameWidth = 64, frameHeight = 64;
};

class CEmberParticleEmitter : public IEmberParticleEmitter {
public:
    // Child emitters alive in the whole kit, capped like the particles: a
    // damaged file must not make millions of them in one step.
    static constexpr int kMaxLiveChildren = 4096;
    static int LiveChildCount() { return s_liveChildren; }

    // A prototype read from a file.
    CEmberParticleEmitter(CEmberParticleLibrary* library, CEmberFile* file);
    // A copy of a prototype: shares its records, starts with no particles.
    explicit CEmberParticleEmitter(const CEmberParticleEmitter& prototype);
    CEmberParticleEmitter& operator=(const CEmberParticleEmitter&) = delete;
    ~CEmberParticleEmitter() override;

    void ClearParticles() override;
    int Render(int maxParticles, int randomSubset) override;
    int Render() override { return Render(-1, 0); }
    void Move(float time, float dt, float x, float y, float z, int emit) override;
    void Move(float time, float dt) override;
    void Prepare(float time, float dt) override;
    int Is3D() override;
    const char* GetName() override;
    void SetRotation(const float* matrix) override;
    void SetTransform(const float* matrix) override;
    void SetWind(float x, float y, float z) override;
    void GetWind(float* x, float* y, float* z) override;
    void SetColor(float r, float g, float b, float a) override;
    void GetColor(float* r, float* g, float* b, float* a) override;
    int HasParticles() override;
    int GetNumParticles() override;
    void AddCollider(IEmberCollider* collider) override;
    void SetOffset(float x, float y, float z) override;
    void GetOffset(float* x, float* y, float* z) override;
    void SetScale(float scale) override { m_scale = scale; }
    float GetScale() override { return m_scale; }
    void SetSpawnCallback(EmberSpawnCallback callback, void* user) override;
    void SetUserData(int data) override { m_userData = data; }
    int GetUserData() override { return m_userData; }
    float GetAuxValue() override { return m_def->aux; }
    int HasInfiniteLayers() override;
    virtual const float* GetOffset() const { return m_offset; }
    // Fixed at 50 for every emitter unless a subclass overrides it.
    virtual float GetFrameRate() const { return 50.0f; }

    // Reading: the prototype's own record, filled by the file reader.
    SEmitterDef& Def() { return *m_ownDef; }
    // Works on both prototypes and copies, since it reads through m_def.
    const SEmitterDef& GetDef() const { return *m_def; }
    void BindLayers();
    // Is3D follows these parent links up to the root.
    void SetParent(CEmberParticleEmitter* parent) { m_parent = parent; }
    void SetOwnerLayer(SLayerDef* layer) { m_ownerLayer = layer; }
    void SetEmitting(bool emitting) { m_emitting = emitting; }
    bool IsEmitting() const { return m_emitting; }
    const std::vector<CEmberLayer>& GetLayers() const { return m_layers; }
    bool IsTransformIdentity() const { return m_transformIdentity; }
    const float* GetCurrentValues() const { return m_values; }
    const float* GetPosition() const { return m_position; }

private:
    CEmberParticleEmitter* Root();
    void Emit(CEmberLayer& layer, float time, float dt, bool emit);
    void Age(CEmberLayer& layer, float time, float dt);
    void MoveParticles(CEmberLayer& layer, float time, float dt);
    int DrawLayer(CEmberLayer& layer, int maxParticles, int randomSubset);
    void BuildQuad(CEmberLayer& layer, const SParticle& p, float* vertices, EmberGraphics::IDevice* device);
    void UpdateOrientation(CEmberLayer& layer);
    void ReleaseParticle(CEmberLayer& layer, SParticle* p);
    void AddChild(SParticle& p, const CEmberParticleEmitter& prototype, float time);
    void Spawn(CEmberLayer& layer, int k, float elevationA, float elevationB, float values[7]);
    void PickInstance(const SLayerDef& def, SParticle& p);
    void CollideStep(CEmberLayer& layer, SParticle& p, float time, float dt, int index, const float velocity[3]);

    static int s_liveChildren;

    // Must stay declared before m_def, which the prototype constructor initialises from it.
    std::unique_ptr<SEmitterDef> m_ownDef;  // prototypes only
    const SEmitterDef* m_def;
    std::vector<CEmberLayer> m_layers;
    float m_values[kEmitterCurves] = {};
    float m_position[3] = {};
    float m_orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float m_emissionDirection[9] = {};
    // Row-major 3x4; it starts as identity, matching m_transformIdentity.
    float m_transform[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    bool m_transformIdentity = true;
    float m_scale = 1.0f;
    float m_offset[3] = {};
    float m_wind[3] = {};
    float m_colour[4] = {};
    std::vector<IEmberCollider*> m_colliders;
    // Set by the copy constructor; while it is set, the next AddCollider empties the list before
    // appending.
    bool m_sharesColliders = false;
    EmberSpawnCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    int m_userData = 0;
    bool m_emitting = true;
    // Null on a top-level emitter, so Root stops there.
    CEmberParticleEmitter* m_parent = nullptr;
    const CEmberParticleEmitter* m_prototype = nullptr;
    CEmberParticleLibrary* m_library;
    CEmberFile* m_file;
    // Set through SetOwnerLayer; copies take the prototype's value.
    SLayerDef* m_ownerLayer = nullptr;
};

}  // namespace EmberParticles
