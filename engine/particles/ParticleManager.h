#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/io/MemoryBuffer.h"

namespace EmberParticles {
class IEmberFile;
class IEmberParticleLibrary;
}  // namespace EmberParticles

namespace KX2 {

class Graphics;
class ParticleDevice;
class Renderer;

// The engine's one owner of the particle kit: its library, and the device
// through which the kit makes textures and draws into the current batch.
class ParticleManager : public BaseObject {
public:
    // Quads the kit stages before it hands them to the device.
    static constexpr int kMaxQuads = 512;

    ParticleManager();
    // The device goes first; then the kit library gives back its buffers.
    ~ParticleManager() override;
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    // Makes the kit library and the device over the renderer. The manager
    // must be held by a shared pointer: the device refers back to it.
    void Initialize(const boost::shared_ptr<Renderer>& renderer);
    // The context the device draws into; empty between draws.
    void SetGraphics(const boost::shared_ptr<Graphics>& graphics);
    // Both throw the kit's exceptions for a file it cannot read.
    boost::shared_ptr<EmberParticles::IEmberFile> LoadFile(const std::string& path);
    boost::shared_ptr<EmberParticles::IEmberFile> LoadFile(
        const boost::shared_ptr<MemoryBuffer_t<unsigned char>>& buffer);

    const boost::shared_ptr<ParticleDevice>& GetParticleDevice() const { return m_ParticleDevice; }

private:
    boost::shared_ptr<ParticleDevice> m_ParticleDevice;
    std::unique_ptr<EmberParticles::IEmberParticleLibrary> m_ParticleRoot;
};

}  // namespace KX2
