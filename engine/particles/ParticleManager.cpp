/*
 * Sets up and tears down the particle kit's library and the device it draws through, and loads
 * effect files through that library. Initialize needs the manager to be held by a shared pointer
 * already, because the device receives one. When any setup step fails, the library is dropped and
 * both LoadFile overloads hand back empty pointers.
 */
#include "engine/particles/ParticleManager.h"

#include <boost/pointer_cast.hpp>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/particles/EmberMemFile.h"
#include "engine/particles/KitGuard.h"
#include "engine/particles/ParticleDevice.h"
#include "particlekit/EmberParticleLibrary.h"

namespace KX2 {

ParticleManager::ParticleManager() = default;

ParticleManager::~ParticleManager() {
    m_ParticleDevice.reset();
    // Done runs while the library object still exists; the unique pointer deletes it afterwards.
    if (m_ParticleRoot) m_ParticleRoot->Done();
    m_ParticleRoot.reset();
}

void ParticleManager::Initialize(const boost::shared_ptr<Renderer>& renderer) {
    // With nothrow, a failed allocation gives null, so the root stays empty and no device is made.
    auto* library = new (std::nothrow) EmberParticles::CEmberParticleLibrary(kMaxQuads);
    m_ParticleRoot.reset(library);
    if (library == nullptr) return;
    // When the manager is not held by a shared pointer, the lock gives nothing and the device gets
    // an empty back reference.
    const boost::shared_ptr<ParticleManager> self =
        boost::dynamic_pointer_cast<ParticleManager>(weak_from_this().lock());
    m_ParticleDevice.reset(new (std::nothrow) ParticleDevice(self, renderer));
    // Without a device or its quad buffer the kit could not draw a single particle.
    const bool ready = m_ParticleDevice &&
                       RunKitGuarded("Particle library", [&] { library->Init(m_ParticleDevice.get()); });
    if (ready && library->GetQuadBuffer() != nullptr) return;
    KX2_LOG(LOG_ERROR, "%s", "The particle library could not be set up: no particle effects");
    // With no library kept, every later LoadFile returns an empty pointer.
    m_ParticleRoot.reset();
}

void ParticleManager::SetGraphics(const boost::shared_ptr<Graphics>& graphics) {
    KX2_ASSERT(m_ParticleDevice, "");
    if (m_ParticleDevice) m_ParticleDevice->SetGraphics(graphics);
}

boost::shared_ptr<EmberParticles::IEmberFile> ParticleManager::LoadFile(const std::string& path) {
    KX2_ASSERT(m_ParticleRoot, "");
    if (!m_ParticleRoot) return boost::shared_ptr<EmberParticles::IEmberFile>();
    // The shared pointer takes ownership of the file the kit returns and deletes it with the last
    // copy.
    return boost::shared_ptr<EmberParticles::IEmberFile>(m_ParticleRoot->LoadEmberFile(path.c_str()));
}

boost::shared_ptr<EmberParticles::IEmberFile> ParticleManager::LoadFile(
    const boost::shared_ptr<MemoryBuffer_t<unsigned char>>& buffer) {
    KX2_ASSERT(m_ParticleRoot, "");
    if (!m_ParticleRoot) return boost::shared_ptr<EmberParticles::IEmberFile>();
    // The stream lives only in this frame, so it serves the load call and nothing after it.
    EmberMemFile stream(buffer);
    return boost::shared_ptr<EmberParticles::IEmberFile>(m_ParticleRoot->LoadEmberFile(&stream));
}

}  // namespace KX2
