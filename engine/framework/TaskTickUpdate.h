#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/core/SmartPtr.h"
#include "engine/core/WeakPtr.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/iTask.h"

namespace KX2 {

class AnimTree;

// Advances every node of the tree, parents before children, then the
// animations.
class TaskTickUpdate : public iTask {
public:
    TaskTickUpdate(GameNode* gameTree, const boost::shared_ptr<AnimTree>& animTree);

    void OnUpdate(int elapsedMs) override;
    void TickUpdateNode(GameNode* curNode, int elapsedMs);

    // The component mover's "break on node": cleared when the walk gets there.
    void SetBreakNode(GameNode* node) { m_BreakNode = node; }
    bool HasBreakNode() const { return static_cast<bool>(m_BreakNode.Lock()); }

private:
    SmartPtr<GameNode> m_GameTree;
    boost::shared_ptr<AnimTree> m_AnimTree;
    WeakPtr<GameNode> m_BreakNode;
};

}  // namespace KX2
