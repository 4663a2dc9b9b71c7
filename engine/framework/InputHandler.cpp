/*
 * Queues input messages from the game window under a mutex and hands them to listeners once per
 * update. Each OnUpdate gathers the active listeners under the top node plus the global ones,
 * orders them, and offers each queued message in turn until one takes it. The listener list exists
 * only during that update. Losing focus queues a button-free mouse move at the cursor; regaining
 * it cancels input on every node at the next update.
 */
#include "engine/framework/InputHandler.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "engine/core/Platform.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/iInputListener.h"

namespace KX2 {

InputHandler::InputHandler(const boost::weak_ptr<GameWindow>& gameWindow, const SmartPtr<GameNode>& topNode)
    : m_GameWindow(gameWindow), m_Mutex(Mutex::Create("InputHandler")), m_TopNode(topNode) {}

InputHandler::~InputHandler() = default;

// Shares the mutex with OnUpdate, so queueing never overlaps a drain. Mouse moves queue only while
// the window is active or gone.
void InputHandler::OnMessage(const Message& message) {
    MutexLock lock(m_Mutex.get());
    switch (message.m_Id) {
    case MSG_MOUSE_MOVE: {
        const boost::shared_ptr<GameWindow> window = m_GameWindow.lock();
        if (!window || window->IsActive()) m_Queue.push_back(message);
        break;
    }
    case MSG_LBUTTON_DOWN:
    case MSG_LBUTTON_UP:
    case MSG_MBUTTON_DOWN:
    case MSG_MBUTTON_UP:
    case MSG_RBUTTON_DOWN:
    case MSG_RBUTTON_UP:
    case MSG_MOUSE_WHEEL:
    case MSG_MOUSE_LEAVE:
    case MSG_KEY_DOWN:
    case MSG_KEY_UP:
    case MSG_CHARACTER: m_Queue.push_back(message); break;
    case MSG_ACTIVATED: {
        const boost::shared_ptr<TemplateMessageData<bool>> active = message.GetData<TemplateMessageData<bool>>();
        if (!active) break;
        // Gaining focus only sets a flag for the next OnUpdate; losing it queues a move with no
        // buttons at the cursor, or at 0, 0 if that cannot be read.
        if (active->m_Value) {
            m_CancelAllRequested = true;
            break;
        }
        int32_t x = 0, y = 0;
        const boost::shared_ptr<GameWindow> window = m_GameWindow.lock();
        if (window)
            window->GetCursorPosition(x, y);
        else
            Platform::GetCursorPosition(x, y);
        m_Queue.push_back(Message(MSG_MOUSE_MOVE, boost::make_shared<MouseMessageData>(static_cast<float>(x),
                                                                                     static_cast<float>(y), 0, false)));
        break;
    }
    default: break;
    }
}

// Cancels each listener below the node, depth first, but not the node itself.
void InputHandler::CancelInputRecursive(GameNode* node) {
    if (!node) return;
    for (GameNode* child = node->GetFirstChild(); child; child = child->GetSibling()) {
        if (child->IsInputListener()) {
            if (iInputListener* listener = dynamic_cast<iInputListener*>(child)) listener->CancelInput();
        }
        CancelInputRecursive(child);
    }
}

// Pre-order walk without recursion, appending listeners in the order met.
void InputHandler::CollectListeners() {
    GameNode* const top = m_TopNode.get();
    GameNode* node = top;
    while (node) {
        iInputListener* listener = node->IsInputListener() ? dynamic_cast<iInputListener*>(node) : nullptr;
        bool descend = false;
        // A hidden or obsolete node cancels its input and everything below it, and its subtree is
        // skipped.
        if (node->IsObsolete() || !node->IsVisible()) {
            if (listener) listener->CancelInput();
            CancelInputRecursive(node);
        } else if (!listener) {
            descend = true;
        } else {
            // A modal listener drops every tree listener collected before it; global ones are
            // added later and stay.
            if (listener->IsModal()) {
                for (iInputListener* before : m_Listeners) before->CancelInput();
                m_Listeners.clear();
            }
            if (listener->IsSelfInputActive()) m_Listeners.push_back(listener);
            if (listener->IsChildrenInputActive())
                descend = true;
            else
                CancelInputRecursive(node);
        }
        if (descend && node->GetFirstChild()) {
            node = node->GetFirstChild();
            continue;
        }
        while (node && node != top && !node->GetSibling()) node = node->GetParent();
        if (!node || node == top) break;
        node = node->GetSibling();
    }
}

// Data of the wrong type or missing makes no listener take the message, except MSG_MOUSE_LEAVE,
// which needs none.
void InputHandler::Dispatch(const Message& message) {
    const boost::shared_ptr<MouseMessageData> mouse = message.GetData<MouseMessageData>();
    const boost::shared_ptr<KeyboardMessageData> keys = message.GetData<KeyboardMessageData>();
    const boost::shared_ptr<ScrollMessageData> scroll = message.GetData<ScrollMessageData>();
    // By index: a global listener that dies meanwhile leaves the list.
    for (int32_t i = 0; i < m_Listeners.size(); ++i) {
        iInputListener* listener = m_Listeners[i];
        bool taken = false;
        switch (message.m_Id) {
        case MSG_MOUSE_MOVE: taken = mouse && listener->OnMouseMove(*mouse); break;
        case MSG_LBUTTON_DOWN: taken = mouse && listener->OnMouseLeftDown(*mouse); break;
        case MSG_LBUTTON_UP: taken = mouse && listener->OnMouseLeftUp(*mouse); break;
        case MSG_MBUTTON_DOWN: taken = mouse && listener->OnMouseMiddleDown(*mouse); break;
        case MSG_MBUTTON_UP: taken = mouse && listener->OnMouseMiddleUp(*mouse); break;
        case MSG_RBUTTON_DOWN: taken = mouse && listener->OnMouseRightDown(*mouse); break;
        case MSG_RBUTTON_UP: taken = mouse && listener->OnMouseRightUp(*mouse); break;
        case MSG_MOUSE_WHEEL: taken = scroll && listener->OnMouseWheel(*scroll); break;
        case MSG_MOUSE_LEAVE: taken = listener->OnMouseLeave(); break;
        case MSG_KEY_DOWN: taken = keys && listener->OnKeyDown(*keys); break;
        case MSG_KEY_UP: taken = keys && listener->OnKeyUp(*keys); break;
        case MSG_CHARACTER: taken = keys && listener->OnCharacter(*keys); break;
        default: break;
        }
        if (taken) return;
    }
}

void InputHandler::OnUpdate(int elapsedMs) {
    MutexLock lock(m_Mutex.get());
    KX2_ASSERT(!IsUpdating(), "");
    m_IsUpdating = true;
    m_Listeners.clear();
    KX2_ASSERT(m_TopNode, "");
    // The focus-gain request is consumed exactly once.
    if (m_CancelAllRequested.exchange(false)) CancelInputRecursive(m_TopNode.get());
    CollectListeners();
    for (iInputListener* listener : m_GlobalListeners) m_Listeners.push_back(listener);
    // Globals added G1 then G2 give [T1, T2, G2, G1], reversed to [G1, G2, T2, T1]: earliest
    // global first, later tree nodes before earlier ones.
    std::reverse(m_Listeners.begin(), m_Listeners.end());
    while (!m_Queue.empty()) {
        const Message message = m_Queue.front();
        m_Queue.pop_front();
        Dispatch(message);
    }
    if (const boost::shared_ptr<GameWindow> window = m_GameWindow.lock()) {
        window->RefreshCursor();
        window->UpdateCursor(elapsedMs);
    }
    // No listener pointer is kept between updates.
    m_Listeners.clear();
    m_IsUpdating = false;
}

void InputHandler::AddGlobalListener(iInputListener* listener) {
    MutexLock lock(m_Mutex.get());
    // Removing first keeps each listener once; it then goes to the front.
    m_GlobalListeners.Remove(listener);
    m_GlobalListeners.insert(m_GlobalListeners.begin(), &listener, &listener + 1);
}

void InputHandler::RemoveGlobalListener(iInputListener* listener) {
    MutexLock lock(m_Mutex.get());
    m_GlobalListeners.Remove(listener);
    // Also drops it from the list of a running update.
    m_Listeners.Remove(listener);
}

}  // namespace KX2
