#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/ToStringable.h"
#include "engine/io/ArchiveType.h"

namespace EmberParticles {
class IEmberFile;
class IEmberParticleEmitter;
}  // namespace EmberParticles

namespace KX2 {

class ParticleManager;

// One effect file, loaded through the particle manager, whose textures live
// on the manager's device; hands out emitters by name.
class ParticleLibrary : public BaseObject, public ToStringable {
public:
    explicit ParticleLibrary(const boost::weak_ptr<ParticleManager>& manager);
    // Gives the textures back while the device is still there.
    ~ParticleLibrary() override;
    ParticleLibrary(const ParticleLibrary&) = delete;
    ParticleLibrary& operator=(const ParticleLibrary&) = delete;

    // 0 loaded, -1 already loaded, -2 no particle manager, -3 the file did
    // not load (the kit's reason is logged).
    int32_t Load(const std::string& fileName, ArchiveType archiveType);

    // Names compare byte for byte.
    bool HasEmitter(const std::string& name) const;
    bool HasEmitter(int32_t index) const;
    // A new running copy of the named emitter, which keeps the file alive;
    // empty without a file or such an emitter (reported).
    boost::shared_ptr<EmberParticles::IEmberParticleEmitter> CreateEmitter(const std::string& emitterName);
    int32_t GetEmitterCount() const;
    // Empty outside 0 .. count - 1.
    std::string GetEmitterName(int32_t index) const;

    boost::shared_ptr<ParticleManager> GetManager() const { return m_Manager.lock(); }
    bool IsLoaded() const { return static_cast<bool>(m_File); }

private:
    boost::weak_ptr<ParticleManager> m_Manager;
    boost::shared_ptr<EmberParticles::IEmberFile> m_File;
};

}  // namespace KX2
