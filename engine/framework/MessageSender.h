#pragma once

#include <deque>
#include <utility>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/RefCountable.h"
#include "engine/core/TransactionVector.h"
#include "engine/framework/Message.h"

namespace KX2 {

class iMessageListener;

// Delivers messages synchronously, first in first out. A message sent while a
// dispatch runs joins its queue and reaches the listeners that were there
// when the dispatch began.
class MessageSender {
public:
    MessageSender() = default;
    virtual ~MessageSender() = default;
    MessageSender(const MessageSender&) = delete;
    MessageSender& operator=(const MessageSender&) = delete;

    virtual void SendMessage(const Message& message);

    void AddMessageListener(const boost::shared_ptr<iMessageListener>& messageListener);
    // Not counted: the listener must leave before it dies.
    void AddMessageListener(RefCountable* messageListener);
    void RemoveMessageListener(iMessageListener* messageListener);
    // The removal made by a dying listener: besides leaving the lists, it
    // gets none of the messages still queued in a running dispatch.
    void RemoveDestroyedListener(iMessageListener* messageListener);

    bool IsDispatching() const { return m_Dispatching; }

private:
    void Dispatch();
    void RemoveExpiredListeners();

    TransactionVector<boost::weak_ptr<iMessageListener>> m_WeakListeners;
    // Each raw listener with its listener part, found once when it is added.
    typedef std::pair<RefCountable*, iMessageListener*> RawListener;
    TransactionVector<RawListener> m_RawListeners;
    KXVector<iMessageListener*> m_DestroyedDuringDispatch;
    std::deque<Message> m_Queue;
    bool m_Dispatching = false;
};

}  // namespace KX2
