/*
 * Typed lookups for ResourceManager, plus the registration of resource kinds with an object
 * factory. Each getter fetches a resource's object through GetResourceData and casts it, so a
 * missing, failed or differently typed resource yields null. Images go through ImageOf instead,
 * which substitutes a picture from the "dev" section. Kinds that need the renderer or the Lua
 * state have their own registration functions, since their factories hold those objects.
 */
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/Mask.h"
#include "engine/io/ResourceFont.h"
#include "engine/io/ResourceImage.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceSection.h"
#include "engine/io/ResourceSound.h"
#include "engine/particles/ParticleLibrary.h"
#include "engine/sound/Sound.h"

namespace KX2 {

namespace {

// The section whose resources stand in for missing or failed ones.
const char* const kDevSection = "dev";

}  // namespace

boost::shared_ptr<Sound> ResourceManager::GetSound(const std::string& id, const std::string& sectionName) {
    return boost::dynamic_pointer_cast<Sound>(GetResourceData(id, sectionName));
}

boost::shared_ptr<ParticleLibrary> ResourceManager::GetParticleLibrary(const std::string& id,
                                                                       const std::string& sectionName) {
    return boost::dynamic_pointer_cast<ParticleLibrary>(GetResourceData(id, sectionName));
}

boost::shared_ptr<Mask> ResourceManager::GetMask(const std::string& id, const std::string& sectionName) {
    return boost::dynamic_pointer_cast<Mask>(GetResourceData(id, sectionName));
}

boost::shared_ptr<BitmapFont> ResourceManager::GetFont(const std::string& id) {
    // Without a section name, the id is looked up in every section.
    return boost::dynamic_pointer_cast<BitmapFont>(GetResourceData(id));
}

boost::shared_ptr<BitmapFont> ResourceManager::GetFont(const std::string& id, const std::string& sectionName) {
    return boost::dynamic_pointer_cast<BitmapFont>(GetResourceData(id, sectionName));
}

boost::shared_ptr<Image> ResourceManager::GetImage(const std::string& id) {
    return ImageOf(GetResourceObject(id));
}

boost::shared_ptr<Image> ResourceManager::GetImage(const std::string& id, const std::string& sectionName) {
    return ImageOf(GetResourceObject(id, sectionName));
}

boost::shared_ptr<Image> ResourceManager::ImageOf(const boost::shared_ptr<ResourceObject>& resource) {
    // A missing resource shows the dev picture IMAGE_MISSING; one that failed, isn't loaded or
    // isn't an image shows IMAGE_ERROR.
    if (!resource) return DevImage("IMAGE_MISSING");
    const boost::shared_ptr<ResourceImage> image = boost::dynamic_pointer_cast<ResourceImage>(resource);
    if (image && image->GetError() == -1 && image->IsLoaded() && image->GetImage()) return image->GetImage();
    return DevImage("IMAGE_ERROR");
}

boost::shared_ptr<Image> ResourceManager::DevImage(const std::string& id) {
    // Without that dev resource the result is null, not a placeholder.
    if (!HasResource(kDevSection, id)) return boost::shared_ptr<Image>();
    const boost::shared_ptr<ResourceImage> image =
        boost::dynamic_pointer_cast<ResourceImage>(GetLoadedResourceData(id, kDevSection));
    return image ? image->GetImage() : boost::shared_ptr<Image>();
}

boost::shared_ptr<BitmapFont> ResourceManager::GetDefaultFont() {
    const char* const id = "FONT_DEFAULT";
    MutexLock lock(m_MemberAccessMutex.get());
    // The default font is returned only once it has been loaded; this call never starts its load.
    if (!HasResource(kDevSection, id) || !GetSection(kDevSection)->GetResource(id)->IsLoaded()) {
        return boost::shared_ptr<BitmapFont>();
    }
    return boost::dynamic_pointer_cast<BitmapFont>(GetLoadedResourceData(id, kDevSection));
}

// Registers the kinds that need neither the renderer nor the Lua state.
void RegisterResourceFactories(ObjectFactory& factory) {
    factory.SetSharedFactory("Section", boost::make_shared<ResourceSection::_Factory>());
    factory.SetSharedFactory("Sound", boost::make_shared<ResourceSound::_Factory>());
    factory.SetSharedFactory("Stream", boost::make_shared<ResourceStream::_Factory>());
    factory.SetSharedFactory("Particle", boost::make_shared<ResourceParticle::_Factory>());
    factory.SetSharedFactory("Mask", boost::make_shared<Mask::_Factory>());
}

void RegisterScriptResourceFactory(ObjectFactory& factory, const boost::shared_ptr<LuaState>& lua) {
    factory.SetSharedFactory("Script", boost::make_shared<ResourceScript::_Factory>(lua));
}

void RegisterRendererResourceFactories(ObjectFactory& factory, const boost::shared_ptr<Renderer>& renderer) {
    factory.SetSharedFactory("Image", boost::make_shared<ResourceImage::_Factory>(renderer));
    factory.SetSharedFactory("Font", boost::make_shared<ResourceFont::_Factory>(renderer));
}

}  // namespace KX2
