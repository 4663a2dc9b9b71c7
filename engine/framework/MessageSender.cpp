/*
 * Keeps two listener lists, weak pointers and uncounted raw objects, and drains one shared queue
 * to both, in order. SendMessage queues a message and starts a dispatch unless one is running, so
 * a nested send only lengthens the running loop. A listener removed as destroyed during a dispatch
 * is skipped by the raw loop for the rest of that dispatch. Expired weak entries are pruned once
 * the scoped walks have ended.
 */
#include "engine/framework/MessageSender.h"

#include "engine/core/Assert.h"
#include "engine/framework/iMessageListener.h"

namespace KX2 {

void MessageSender::AddMessageListener(const boost::shared_ptr<iMessageListener>& messageListener) {
    KX2_ASSERT(messageListener, "");
    // Release builds skip an empty pointer without the assert.
    if (!messageListener) return;
    m_WeakListeners.Add(boost::weak_ptr<iMessageListener>(messageListener));
}

void MessageSender::AddMessageListener(RefCountable* messageListener) {
    // The listener part is found once here, so dispatch needs no cast per message.
    iMessageListener* listener = dynamic_cast<iMessageListener*>(messageListener);
    KX2_ASSERT(dynamic_cast<iMessageListener*>(messageListener), "");
    if (listener == nullptr) return;
    m_RawListeners.Add(RawListener(messageListener, listener));
}

void MessageSender::RemoveMessageListener(iMessageListener* messageListener) {
    if (messageListener == nullptr) return;
    for (const auto& weak : m_WeakListeners.GetItems()) {
        if (weak.lock().get() == messageListener) {
            // A copy, since the element the loop refers to is removed from the list it lives in.
            const boost::weak_ptr<iMessageListener> entry = weak;
            m_WeakListeners.Remove(entry);
            return;
        }
    }
    for (const auto& raw : m_RawListeners.GetItems()) {
        if (raw.second == messageListener) {
            const RawListener entry = raw;
            m_RawListeners.Remove(entry);
            return;
        }
    }
}

void MessageSender::RemoveDestroyedListener(iMessageListener* messageListener) {
    // Only the raw loop checks this list; the pointer is noted before the removal and cleared when
    // the dispatch ends.
    if (m_Dispatching) m_DestroyedDuringDispatch.push_back(messageListener);
    RemoveMessageListener(messageListener);
}

void MessageSender::SendMessage(const Message& message) {
    m_Queue.push_back(message);
    if (m_Dispatching) return;
    Dispatch();
}

void MessageSender::Dispatch() {
    bool sawExpired = false;
    {
        TransactionVector<boost::weak_ptr<iMessageListener>>::ScopedWalk weakWalk(m_WeakListeners);
        TransactionVector<RawListener>::ScopedWalk rawWalk(m_RawListeners);
        m_Dispatching = true;
        struct DispatchEnd {
            MessageSender& sender;
            // A destructor, so the flag and the list are reset even if a listener throws.
            ~DispatchEnd() {
                sender.m_Dispatching = false;
                sender.m_DestroyedDuringDispatch.clear();
            }
        } dispatchEnd{*this};
        while (!m_Queue.empty()) {
            const Message message = m_Queue.front();
            for (const auto& weak : m_WeakListeners.GetItems()) {
                const boost::shared_ptr<iMessageListener> listener = weak.lock();
                if (listener) {
                    listener->OnMessage(message);
                } else {
                    sawExpired = true;
                }
            }
            for (const auto& raw : m_RawListeners.GetItems()) {
                if (m_DestroyedDuringDispatch.FindItem(raw.second) != m_DestroyedDuringDispatch.end()) {
                    continue;
                }
                raw.second->OnMessage(message);
            }
            // Popped only after every listener has had the message; messages queued meanwhile
            // follow in order.
            m_Queue.pop_front();
        }
    }
    // Pruned only after the scoped walks have ended.
    if (sawExpired) RemoveExpiredListeners();
}

void MessageSender::RemoveExpiredListeners() {
    // Counted first: three expired entries give three removals of an empty pointer.
    int32_t expired = 0;
    for (const auto& weak : m_WeakListeners.GetItems()) {
        if (weak.expired()) ++expired;
    }
    // Expired entries compare equal, so each removal takes one of them.
    for (; expired > 0; --expired) m_WeakListeners.Remove(boost::weak_ptr<iMessageListener>());
}

}  // namespace KX2

