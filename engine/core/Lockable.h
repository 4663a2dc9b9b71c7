#pragma once

#include <cstdint>

namespace KX2 {

// Lock nesting of buffers and image data. Subclasses map the resource in
// DoLock and unmap it in DoUnlock; only the outermost lock reaches them.
// Not locked itself: one thread at a time locks a given object.
class Lockable {
public:
    Lockable() = default;
    Lockable(const Lockable&) = delete;
    Lockable& operator=(const Lockable&) = delete;
    virtual ~Lockable();

    // A read-only lock nests inside a writing one; a writing lock inside a
    // read-only one is refused.
    virtual bool Lock(bool readOnly);
    // An unlock without a lock does nothing and succeeds.
    virtual bool Unlock();

    bool IsLocked() const { return m_LockCount > 0; }

protected:
    virtual bool DoLock(bool readOnly) = 0;
    virtual bool DoUnlock() = 0;

    int32_t m_LockCount = 0;
    bool m_ReadOnly = false;  // how the outermost lock was taken
};

}  // namespace KX2
