#include "engine/sprite/AppLookups.h"

#include "engine/framework/Application.h"
#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/Image.h"
#include "engine/io/BasicProperties.h"
#include "engine/io/ResourceManager.h"

namespace KX2 {

namespace {

boost::shared_ptr<ResourceManager> TheResourceManager() {
    const Application* application = Application::Instance();
    return application != nullptr ? application->GetResourceManager() : boost::shared_ptr<ResourceManager>();
}

}  // namespace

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

boost::shared_ptr<SceneManager> LookUpSceneManager() {
    const Application* application = Application::Instance();
    return application != nullptr ? application->GetSceneManager() : boost::shared_ptr<SceneManager>();
}

}  // namespace KX2
