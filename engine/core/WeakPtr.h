#pragma once

#include <utility>

#include "engine/core/RefCountable.h"
#include "engine/core/SmartPtr.h"

namespace KX2 {

// A weak reference to a game node: the object pointer and the node's shared
// counter block, which tells whether the node is still alive. It never
// resurrects a node: Lock refuses one whose count has reached 0.
template <class T>
class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(T* object) { Assign(object); }
    template <class U>
    WeakPtr(const SmartPtr<U>& object) {
        Assign(object.get());
    }
    // The source may point at a dead node, whose counter must not be asked
    // for again: go through Lock, so a copy of a dead reference is empty.
    WeakPtr(const WeakPtr& other) {
        T* object = other.Lock().get();
        if (object == nullptr) return;
        m_Object = object;
        m_Counter = static_cast<RefCountable*>(object)->GetWeakRefCounter();
        if (m_Counter != nullptr) m_Counter->AddRef();
    }
    ~WeakPtr() { WeakCounter::Release(m_Counter); }

    WeakPtr& operator=(T* object) {
        Assign(object);
        return *this;
    }
    template <class U>
    WeakPtr& operator=(const SmartPtr<U>& object) {
        Assign(object.get());
        return *this;
    }
    WeakPtr& operator=(const WeakPtr& other) {
        if (this == &other) return *this;
        WeakPtr copy(other);
        std::swap(m_Object, copy.m_Object);
        std::swap(m_Counter, copy.m_Counter);
        return *this;
    }

    void Reset() {
        if (m_Counter != nullptr) {
            WeakCounter::Release(m_Counter);
            m_Counter = nullptr;
        }
        m_Object = nullptr;
    }

    SmartPtr<T> Lock() const {
        if (m_Object == nullptr || m_Counter == nullptr || m_Counter->m_Destroyed) {
            return SmartPtr<T>();
        }
        if (static_cast<const RefCountable*>(m_Object)->IsUnreferenced()) return SmartPtr<T>();
        return SmartPtr<T>(m_Object);
    }

    // Named an object that has been destroyed since.
    bool IsExpired() const { return m_Object != nullptr && m_Counter != nullptr && m_Counter->m_Destroyed; }

    // The object until it is destroyed, also while unreferenced (inside its
    // destructor). Only for telling which object a reference names.
    T* GetUnlocked() const {
        if (m_Counter == nullptr || m_Counter->m_Destroyed) return nullptr;
        return m_Object;
    }

private:
    void Assign(T* object) {
        if (object == nullptr) {
            Reset();
            return;
        }
        WeakCounter* counter = static_cast<RefCountable*>(object)->GetWeakRefCounter();
        if (counter != m_Counter) {
            if (counter != nullptr) counter->AddRef();
            WeakCounter::Release(m_Counter);
            m_Counter = counter;
        }
        m_Object = object;
    }

    T* m_Object = nullptr;
    WeakCounter* m_Counter = nullptr;
};

}  // namespace KX2
