#pragma once

#include "engine/framework/Message.h"

namespace KX2 {

class iMessageListener {
public:
    // Leaves the application sender, so a listener that dies while still
    // registered there is never called again.
    virtual ~iMessageListener();
    virtual void OnMessage(const Message& message) = 0;
};

}  // namespace KX2
