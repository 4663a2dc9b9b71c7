#pragma once

#include "engine/core/Abort.h"
#include "engine/core/Assert.h"
#include "engine/core/RefCountable.h"

namespace KX2 {

// The engine's intrusive strong pointer to game nodes: one pointer wide, the
// count lives in the node's RefCountable part.
template <class T>
class SmartPtr {
public:
    SmartPtr() = default;
    SmartPtr(T* object) : m_Object(object) { AddRefObject(m_Object); }
    SmartPtr(const SmartPtr& other) : m_Object(other.m_Object) { AddRefObject(m_Object); }
    template <class U>
    SmartPtr(const SmartPtr<U>& other) : m_Object(other.get()) {
        AddRefObject(m_Object);
    }
    SmartPtr(SmartPtr&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }

    // The member is already null while the object's destructor runs, so a
    // chained deletion never sees a dangling pointer here.
    ~SmartPtr() {
        T* object = m_Object;
        m_Object = nullptr;
        ReleaseObject(object);
    }

    SmartPtr& operator=(const SmartPtr& other) { return Assign(other.m_Object); }
    SmartPtr& operator=(T* object) { return Assign(object); }
    SmartPtr& operator=(SmartPtr&& other) noexcept {
        if (this == &other) return *this;
        T* old = m_Object;
        m_Object = other.m_Object;
        other.m_Object = nullptr;
        ReleaseObject(old);
        return *this;
    }

    T* get() const { return m_Object; }

    // A member call through null would crash without a trace: report, then
    // end the process cleanly.
    T* operator->() const {
        KX2_ASSERT(m_Object, "Dereferencing a NULL pointer.");
        if (m_Object == nullptr) AbortAfterFlush(kNullDereference);
        return m_Object;
    }
    T& operator*() const {
        KX2_ASSERT(m_Object, "Dereferencing a NULL pointer.");
        if (m_Object == nullptr) AbortAfterFlush(kNullDereference);
        return *m_Object;
    }

    explicit operator bool() const { return m_Object != nullptr; }

private:
    static void AddRefObject(T* object) {
        if (object != nullptr) static_cast<RefCountable*>(object)->AddRef();
    }
    static void ReleaseObject(T* object) {
        if (object != nullptr) static_cast<RefCountable*>(object)->Release();
    }

    // The new object is counted before the old one is released, so that
    // releasing the old one cannot delete the new one on the way.
    SmartPtr& Assign(T* object) {
        if (object == m_Object) return *this;
        AddRefObject(object);
        T* old = m_Object;
        m_Object = object;
        ReleaseObject(old);
        return *this;
    }

    static constexpr const char* kNullDereference = "dereferencing a NULL SmartPtr";

    T* m_Object = nullptr;
};

template <class T, class U>
bool operator==(const SmartPtr<T>& a, const SmartPtr<U>& b) {
    return a.get() == b.get();
}

template <class T, class U>
bool operator!=(const SmartPtr<T>& a, const SmartPtr<U>& b) {
    return a.get() != b.get();
}

}  // namespace KX2
