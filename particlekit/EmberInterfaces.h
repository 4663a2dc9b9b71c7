#pragma once
// The kit as the engine sees it: a library loads effect files, a file makes
// emitters, an emitter is moved, prepared and drawn every frame. The order of the
// virtual operations is part of the contract between kit and engine.
#include "particlekit/EmberFileIO.h"
#include "particlekit/EmberGraphics.h"

namespace EmberParticles {

class IEmberFile;
class IEmberParticleEmitter;

// Offered a particle's motion for the remaining step; returns nonzero on a hit
// and gives the time of impact. The kit ships none.
class IEmberCollider {
public:
    virtual int Collide(float time, float position[3], float velocity[3], float direction[3], float step,
                        float size, float value, int index, float* hitTime) = 0;
    virtual ~IEmberCollider() = default;
};

// Receives spawn x, y, z, direction x, y, z and rotation angle, and may change them.
typedef void (*EmberSpawnCallback)(float* values, void* user);

class IEmberParticleLibrary {
public:
    virtual IEmberFile* LoadEmberFile(IEmberFileIO* stream) = 0;
    virtual IEmberFile* LoadEmberFile(const char* path) = 0;
    virtual void Init(EmberGraphics::IDevice* device) = 0;
    virtual void Done() = 0;
    virtual int GetMaxQuads() = 0;
    virtual ~IEmberParticleLibrary() = default;
};

class IEmberFile {
public:
    virtual void CreateTextures() = 0;
    virtual void DestroyTextures() = 0;
    virtual IEmberParticleEmitter* CreateEmitter(const char* name) = 0;
    virtual int GetNumEmitters() = 0;
    virtual IEmberParticleEmitter* FindEmitter(const char* name) = 0;
    virtual IEmberParticleEmitter* GetEmitter(int index) = 0;
    virtual void RestoreTextures() = 0;
    virtual ~IEmberFile() = default;
};

class IEmberParticleEmitter {
public:
    virtual void ClearParticles() = 0;
    virtual int Render(int maxParticles, int randomSubset) = 0;
    virtual int Render() = 0;
    virtual void Move(float time, float dt, float x, float y, float z, int emit) = 0;
    virtual void Move(float time, float dt) = 0;
    virtual void Prepare(float time, float dt) = 0;
    virtual int Is3D() = 0;
    virtual const char* GetName() = 0;
    virtual void SetRotation(const float* matrix) = 0;
    virtual void SetTransform(const float* matrix) = 0;
    virtual void SetWind(float x, float y, float z) = 0;
    virtual void GetWind(float* x, float* y, float* z) = 0;
    virtual void SetColor(float r, float g, float b, float a) = 0;
    virtual void GetColor(float* r, float* g, float* b, float* a) = 0;
    virtual int HasParticles() = 0;
    virtual int GetNumParticles() = 0;
    virtual void AddCollider(IEmberCollider* collider) = 0;
    virtual void SetOffset(float x, float y, float z) = 0;
    virtual void GetOffset(float* x, float* y, float* z) = 0;
    virtual void SetScale(float scale) = 0;
    virtual float GetScale() = 0;
    virtual void SetSpawnCallback(EmberSpawnCallback callback, void* user) = 0;
    virtual void SetUserData(int data) = 0;
    virtual int GetUserData() = 0;
    virtual float GetAuxValue() = 0;
    virtual int HasInfiniteLayers() = 0;
    virtual ~IEmberParticleEmitter() = default;
};

}  // namespace EmberParticles
