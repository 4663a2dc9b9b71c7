#pragma once

#include <atomic>
#include <deque>
#include <memory>

#include <boost/weak_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/Mutex.h"
#include "engine/core/SmartPtr.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/Message.h"
#include "engine/framework/iMessageListener.h"
#include "engine/framework/iTask.h"

namespace KX2 {

class GameWindow;
class iInputListener;

// Queues the window's input messages as they come (from the window's thread)
// and hands them to the input listeners on the game thread, once per frame:
// the global listeners first, then the game tree's, topmost drawn first, until
// one takes the message.
class InputHandler : public iMessageListener, public iTask {
public:
    InputHandler(const boost::weak_ptr<GameWindow>& gameWindow, const SmartPtr<GameNode>& topNode);
    ~InputHandler() override;
    InputHandler(const InputHandler&) = delete;
    InputHandler& operator=(const InputHandler&) = delete;

    void OnMessage(const Message& message) override;
    void OnUpdate(int elapsedMs) override;

    // The newest registration comes first in the list, and is offered input last
    // among the global listeners.
    void AddGlobalListener(iInputListener* listener);
    void RemoveGlobalListener(iInputListener* listener);
    // CancelInput on every listener below the node, not on the node itself.
    static void CancelInputRecursive(GameNode* node);

    bool IsUpdating() const { return m_IsUpdating; }

private:
    void CollectListeners();
    void Dispatch(const Message& message);

    bool m_IsUpdating = false;
    boost::weak_ptr<GameWindow> m_GameWindow;
    std::deque<Message> m_Queue;
    std::unique_ptr<Mutex> m_Mutex;
    SmartPtr<GameNode> m_TopNode;
    KXVector<iInputListener*> m_Listeners;
    KXVector<iInputListener*> m_GlobalListeners;
    // Activation may come from the window's thread; the tree is walked for
    // it on the game thread, in the next step.
    std::atomic<bool> m_CancelAllRequested{false};
};

}  // namespace KX2
