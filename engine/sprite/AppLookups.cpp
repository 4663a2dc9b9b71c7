#include "engine/sprite/AppLookups.h"

#include "engine/framework/Application.h"
#include "engine/io/BasicProperties.h"

namespace KX2 {

std::string LookUpString(const std::string& id) {
    const Application* application = Application::Instance();
    const boost::shared_ptr<BasicProperties> properties =
        application != nullptr ? application->GetBasicProperties() : boost::shared_ptr<BasicProperties>();
    return properties ? properties->GetString(id) : std::string();
}

}  // namespace KX2
