#pragma once

#include <cstdint>

#include "engine/core/RefCountable.h"

namespace KX2 {

// The non-atomic intrusive count inside every game node. A node starts
// unreferenced; the Release that brings the count to 0 deletes it.
class iRefCountImpl : public RefCountable {
public:
    iRefCountImpl() = default;
    // A copy is a new object: it starts with its own count and no weak block.
    iRefCountImpl(const iRefCountImpl&) : RefCountable() {}
    iRefCountImpl& operator=(const iRefCountImpl&) { return *this; }
    ~iRefCountImpl() override;

    bool IsUnreferenced() const override;
    void AddRef() override;
    void Release() override;
    WeakCounter* GetWeakRefCounter() override;

protected:
    int32_t m_RefCount = 0;
    WeakCounter* m_WeakCounter = nullptr;
};

}  // namespace KX2
