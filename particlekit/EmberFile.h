/*
 * Holds everything read from one effect file: its geometry, its shapes and the prototype emitters
 * built from its records. Read takes the whole stream and fills these. ReadEmitter and ReadLayer
 * both carry a depth, and ReadEmitter also carries an owning layer, so emitters nested inside
 * layers can be read recursively. The file owns its emitters through unique_ptr, so they are
 * destroyed with it. Shapes and geometry are exposed read-only.
 */
#pragma once
#include "particlekit/EmberData.h"
#include "particlekit/EmberInterfaces.h"
#include "particlekit/EmberParticleEmitter.h"

#include <memory>
#include <vector>

namespace EmberParticles {

class CEmberParticleLibrary;

// Everything read from one effect file.
class CEmberFile : public IEmberFile {
public:
    explicit CEmberFile(CEmberParticleLibrary* library);
    ~CEmberFile() override;
    // Copying is deleted because the file owns its emitters through unique_ptr, and each emitter
    // keeps a raw pointer back to its file.
    CEmberFile(const CEmberFile&) = delete;
    CEmberFile& operator=(const CEmberFile&) = delete;

    void CreateTextures() override;
    void DestroyTextures() override;
    IEmberParticleEmitter* CreateEmitter(const char* name) override;
    int GetNumEmitters() override { return static_cast<int>(m_emitters.size()); }
    IEmberParticleEmitter* FindEmitter(const char* name) override;
    IEmberParticleEmitter* GetEmitter(int index) override;
    void RestoreTextures() override;

    // Reads the whole file; throws Engine::CException on a short read and
    // CEmberException on a foreign file and SInvalidEmberFile on unusable content.
    void Read(Engine::CAbstractFile& file);

    const std::vector<SEmberShape>& GetShapes() const { return m_shapes; }
    const SEmberGeometry& GetGeometry() const { return m_geometry; }

private:
    void ReadGeometry(Engine::CAbstractFile& file);
    void ReadShapes(Engine::CAbstractFile& file);
    std::unique_ptr<CEmberParticleEmitter> ReadEmitter(Engine::CAbstractFile& file, SLayerDef* owner, int depth);
    std::unique_ptr<SLayerDef> ReadLayer(Engine::CAbstractFile& file, int depth);
    void BuildMeshBuffers();

    CEmberParticleLibrary* m_library;
    SEmberGeometry m_geometry;
    std::vector<SEmberShape> m_shapes;
    // Prototype emitters in the order GetEmitter indexes them; GetNumEmitters returns this
    // vector's size cast to int.
    std::vector<std::unique_ptr<CEmberParticleEmitter>> m_emitters;
};

}  // namespace EmberParticles
