/*
 * Takes a dying listener out of the application's message sender; without an application or a
 * sender the destructor does nothing.
 */
#include "engine/framework/iMessageListener.h"

#include "engine/framework/Application.h"
#include "engine/framework/MessageSender.h"

namespace KX2 {

iMessageListener::~iMessageListener() {
    Application* application = Application::Instance();
    if (application == nullptr) return;
    const boost::shared_ptr<MessageSender> sender = application->GetMessageSender();
    if (sender) sender->RemoveDestroyedListener(this);
}

}  // namespace KX2
