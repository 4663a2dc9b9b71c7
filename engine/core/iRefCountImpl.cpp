#include "engine/core/iRefCountImpl.h"

#include <new>

#include "engine/core/Assert.h"

namespace KX2 {

iRefCountImpl::~iRefCountImpl() {
    if (m_WeakCounter == nullptr) return;
    m_WeakCounter->m_Destroyed = true;
    WeakCounter::Release(m_WeakCounter);
}

bool iRefCountImpl::IsUnreferenced() const { return m_RefCount == 0; }

void iRefCountImpl::AddRef() { ++m_RefCount; }

void iRefCountImpl::Release() {
    KX2_ASSERT(m_RefCount > 0, "Refcount must be greater than zero.");
    // Only the release that lands exactly on 0 deletes: after an unbalanced
    // one the count is negative and the object must not die a second time.
    if (--m_RefCount == 0) delete this;
}

WeakCounter* iRefCountImpl::GetWeakRefCounter() {
    if (m_WeakCounter == nullptr) m_WeakCounter = new (std::nothrow) WeakCounter;
    return m_WeakCounter;
}

}  // namespace KX2
