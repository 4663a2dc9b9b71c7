#pragma once

#include <cstdint>

namespace KX2 {

// The block shared by an intrusively counted object and every weak pointer to
// it. It outlives the object until the last weak pointer lets go. Plain
// integers: game nodes and their pointers live on the game thread only.
struct WeakCounter {
    int32_t m_Count = 1;  // the object's own share plus one per weak pointer
    bool m_Destroyed = false;

    void AddRef() { ++m_Count; }

    // Drops one share and frees the block with the last one.
    static void Release(WeakCounter* counter) {
        if (counter != nullptr && --counter->m_Count == 0) delete counter;
    }
};

// The intrusive count of game nodes, reached by SmartPtr and WeakPtr.
class RefCountable {
public:
    virtual ~RefCountable() = default;
    virtual bool IsUnreferenced() const = 0;
    virtual void AddRef() = 0;
    // May delete the whole object.
    virtual void Release() = 0;
    // Null when the block could not be allocated.
    virtual WeakCounter* GetWeakRefCounter() = 0;
};

}  // namespace KX2
