#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceSection.h"
#include "engine/io/ResourceSound.h"
#include "engine/particles/ParticleLibrary.h"
#include "engine/sound/Sound.h"

namespace KX2 {

boost::shared_ptr<Sound> ResourceManager::GetSound(const std::string& id, const std::string& sectionName) {
    return boost::dynamic_pointer_cast<Sound>(GetResourceData(id, sectionName));
}

boost::shared_ptr<ParticleLibrary> ResourceManager::GetParticleLibrary(const std::string& id,
                                                                       const std::string& sectionName) {
    return boost::dynamic_pointer_cast<ParticleLibrary>(GetResourceData(id, sectionName));
}

void RegisterResourceFactories(ObjectFactory& factory) {
    factory.SetSharedFactory("Section", boost::make_shared<ResourceSection::_Factory>());
    factory.SetSharedFactory("Sound", boost::make_shared<ResourceSound::_Factory>());
    factory.SetSharedFactory("Stream", boost::make_shared<ResourceStream::_Factory>());
    factory.SetSharedFactory("Particle", boost::make_shared<ResourceParticle::_Factory>());
}

void RegisterScriptResourceFactory(ObjectFactory& factory, const boost::shared_ptr<LuaState>& lua) {
    factory.SetSharedFactory("Script", boost::make_shared<ResourceScript::_Factory>(lua));
}

}  // namespace KX2
