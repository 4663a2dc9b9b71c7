#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/WeakPtr.h"
#include "engine/framework/GameNode.h"
#include "engine/modifier/Modifier.h"

namespace KX2 {

// The object a modifier acts on, held by a plain pointer. When the object is
// (or belongs to) a game node, the node is watched too: a node destroyed
// without the tree being told is never reached through the pointer.
template <class T>
class ModifierTarget {
public:
    void Set(T* object) {
        m_Object = object;
        m_Complete = object != nullptr ? dynamic_cast<const void*>(object) : nullptr;
        m_Node = object != nullptr ? dynamic_cast<GameNode*>(object) : nullptr;
    }
    void Clear() { Set(nullptr); }

    // Null when there is none or its node has gone.
    T* Get() const { return m_Node.IsExpired() ? nullptr : m_Object; }
    // The node the object is or belongs to; null for other objects.
    GameNode* GetNode() const { return m_Node.GetUnlocked(); }
    // Was set, but its node has gone since.
    bool IsGone() const { return m_Node.IsExpired(); }
    // Compared as complete objects, fixed when the target was set: the
    // object may be half destroyed when the tree asks.
    bool Is(const BaseObject* object) const {
        return m_Complete != nullptr && object != nullptr && dynamic_cast<const void*>(object) == m_Complete;
    }

    // The target for a step of owner. A target whose node has gone is
    // dropped, and owner pauses: it has nothing left to act on.
    T* GetFor(Modifier& owner) {
        if (IsGone()) {
            Clear();
            owner.SetPaused(true);
        }
        return m_Object;
    }
    // Drops the target when it is the object going away and owner still runs.
    bool DropIfRemoved(const Modifier& owner, const BaseObject* object) {
        KX2_ASSERT(object, "");
        if (owner.IsPaused() || !Is(object)) return false;
        Clear();
        return true;
    }

private:
    T* m_Object = nullptr;
    const void* m_Complete = nullptr;
    WeakPtr<GameNode> m_Node;
};

}  // namespace KX2
