#include "engine/particles/ParticleLibrary.h"

#include "engine/core/Log.h"

namespace KX2 {

ParticleLibrary::ParticleLibrary(const boost::weak_ptr<ParticleManager>& manager) : m_Manager(manager) {}

ParticleLibrary::~ParticleLibrary() = default;

int32_t ParticleLibrary::Load(const std::string& fileName, ArchiveType) {
    if (m_Loaded) return -1;
    if (m_Manager.expired()) return -2;
    // The effect reader arrives with the particle manager.
    KX2_LOG(LOG_WARNING, "ParticleLibrary::Load: no effect reader for %s", fileName.c_str());
    return -3;
}

}  // namespace KX2
