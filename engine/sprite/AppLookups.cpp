/*
 * Free lookup functions that reach the running application's services and forward to them: the
 * resource manager, object factory, scene manager and basic properties. Each one checks both the
 * application instance and the service for null first. When either is missing it returns an empty
 * string, an empty pointer or a null SmartPtr instead of failing. FindSound differs from
 * LookUpSound by first asking the resource manager whether the resource exists.
 */
#include "engine/sprite/AppLookups.h"

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/Mask.h"
#include "engine/io/BasicProperties.h"
#include "engine/io/ResourceManager.h"
#include "engine/sound/Sound.h"

namespace KX2 {

namespace {

// Shared by the resource lookups below; empty when there is no application instance.
boost::shared_ptr<ResourceManager> TheResourceManager() {
    const Application* application = Application::Instance();
    return application != nullptr ? application->GetResourceManager() : boost::shared_ptr<ResourceManager>();
}

// Used only by the two CreateNode overloads; empty when there is no application instance.
boost::shared_ptr<ObjectFactory> TheObjectFactory() {
    const Application* application = Application::Instance();
    return application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
}

}  // namespace

// Reads the text id from the application's basic properties.
std::string LookUpString(const std::string& id) {
    const Application* application = Application::Instance();
    const boost::shared_ptr<BasicProperties> properties =
        application != nullptr ? application->GetBasicProperties() : boost::shared_ptr<BasicProperties>();
    return properties ? properties->GetString(id) : std::string();
}

boost::shared_ptr<Font> LookUpFont(const std::string& name) {
    const boost::shared_ptr<ResourceManager> resources = TheResourceManager();
    return resources ? resources->GetFont(name) : boost::shared_ptr<Font>();
}

// Unlike the one-argument form, the search is limited to one section.
boost::shared_ptr<Font> LookUpFont(const std::string& name, const std::string& section) {
    const boost::shared_ptr<ResourceManager> resources = TheResourceManager();
    return resources ? resources->GetFont(name, section) : boost::shared_ptr<Font>();
}

boost::shared_ptr<Image> LookUpImage(const std::string& id) {
    const boost::shared_ptr<ResourceManager> resources = TheResourceManager();
    return resources ? resources->GetImage(id) : boost::shared_ptr<Image>();
}

boost::shared_ptr<Image> LookUpImage(const std::string& name, const std::string& section) {
    const boost::shared_ptr<ResourceManager> resources = TheResourceManager();
    return resources ? resources->GetImage(name, section) : boost::shared_ptr<Image>();
}

// Goes straight to the application, with no resource manager involved.
boost::shared_ptr<SceneManager> LookUpSceneManager() {
    const Application* application = Application::Instance();
    return application != nullptr ? application->GetSceneManager() : boost::shared_ptr<SceneManager>();
}

boost::shared_ptr<Mask> LookUpMask(const std::string& name, const std::string& section) {
    const boost::shared_ptr<ResourceManager> resources = TheResourceManager();
    return resources ? resources->GetMask(name, section) : boost::shared_ptr<Mask>();
}

boost::shared_ptr<Sound> LookUpSound(const std::string& name, const std::string& section) {
    const boost::shared_ptr<ResourceManager> resources = TheResourceManager();
    return resources ? resources->GetSound(name, section) : boost::shared_ptr<Sound>();
}

boost::shared_ptr<Sound> FindSound(const std::string& name, const std::string& section) {
    const boost::shared_ptr<ResourceManager> resources = TheResourceManager();
    // HasResource takes the section first and the name second, the reverse of GetSound's order. A
    // missing resource returns empty before GetSound is ever asked.
    if (!resources || !resources->HasResource(section, name)) return boost::shared_ptr<Sound>();
    return resources->GetSound(name, section);
}

SmartPtr<GameNode> CreateNode(AbstractProperty* description) {
    const boost::shared_ptr<ObjectFactory> factory = TheObjectFactory();
    return factory ? factory->CreateObject(description) : SmartPtr<GameNode>();
}

// Same path as the property form; the factory reads the Lua table instead.
SmartPtr<GameNode> CreateNode(const LuaVar& description) {
    const boost::shared_ptr<ObjectFactory> factory = TheObjectFactory();
    return factory ? factory->CreateObject(description) : SmartPtr<GameNode>();
}

}  // namespace KX2
