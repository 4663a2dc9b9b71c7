#pragma once

#include <cstdint>
#include <string>

#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/io/ArchiveType.h"

namespace KX2 {

class ParticleManager;

// One file of particle effects, loaded into the application's particle manager.
class ParticleLibrary : public BaseObject {
public:
    explicit ParticleLibrary(const boost::weak_ptr<ParticleManager>& manager);
    ~ParticleLibrary() override;
    ParticleLibrary(const ParticleLibrary&) = delete;
    ParticleLibrary& operator=(const ParticleLibrary&) = delete;

    // 0 loaded, -1 already loaded, -2 no particle manager, -3 the file failed.
    int32_t Load(const std::string& fileName, ArchiveType archiveType);

private:
    boost::weak_ptr<ParticleManager> m_Manager;
    bool m_Loaded = false;
};

}  // namespace KX2
