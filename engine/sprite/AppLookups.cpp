#include "engine/sprite/AppLookups.h"

#include "engine/framework/Application.h"
#include "engine/graphics/Font.h"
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
    return resources ? boost::dynamic_pointer_cast<Font>(resources->GetResourceData(name)) : boost::shared_ptr<Font>();
}

boost::shared_ptr<Font> LookUpFont(const std::string& name, const std::string& section) {
    const boost::shared_ptr<ResourceManager> resources = TheResourceManager();
    return resources ? boost::dynamic_pointer_cast<Font>(resources->GetResourceData(name, section))
                     : boost::shared_ptr<Font>();
}

// Image resources arrive with the image loader; until then no id names a
// picture.
boost::shared_ptr<Image> LookUpImage(const std::string& id) {
    static_cast<void>(id);
    return boost::shared_ptr<Image>();
}

boost::shared_ptr<Image> LookUpImage(const std::string& name, const std::string& section) {
    static_cast<void>(name);
    static_cast<void>(section);
    return boost::shared_ptr<Image>();
}

}  // namespace KX2
