/*
 * Declares the library that owns the particle drawing resources: a device pointer, one vertex
 * buffer and a CPU staging array for up to maxQuads quads, which emitters fill and flush. Init
 * creates these resources, and Done or the destructor frees them.
 */
#pragma once
#include "particlekit/EmberInterfaces.h"

#include <memory>

namespace EmberParticles {

class CEmberParticleLibrary : public IEmberParticleLibrary {
public:
    // A quad is four vertices of kVertexBytes each: 4 * 28 = 112.
    static constexpr int kQuadBytes = 112;
    static constexpr int kVertexBytes = 28;

    explicit CEmberParticleLibrary(int maxQuads) : m_maxQuads(maxQuads) {}
    ~CEmberParticleLibrary() override { Done(); }
    CEmberParticleLibrary(const CEmberParticleLibrary&) = delete;
    CEmberParticleLibrary& operator=(const CEmberParticleLibrary&) = delete;

    IEmberFile* LoadEmberFile(IEmberFileIO* stream) override;
    IEmberFile* LoadEmberFile(const char* path) override;
    void Init(EmberGraphics::IDevice* device) override;
    void Done() override;
    int GetMaxQuads() override { return m_maxQuads; }

    EmberGraphics::IDevice* GetDevice() const { return m_device; }
    EmberGraphics::IVertexBuffer2* GetQuadBuffer() const { return m_quadBuffer; }
    unsigned char* GetQuadArray() const { return m_quads.get(); }

private:
    // Set by Init and not freed by Done.
    EmberGraphics::IDevice* m_device = nullptr;
    EmberGraphics::IVertexBuffer2* m_quadBuffer = nullptr;
    std::unique_ptr<unsigned char[]> m_quads;
    int m_maxQuads;
};

}  // namespace EmberParticles
