#include "engine/framework/TaskTickUpdate.h"

#include "engine/framework/AnimTreeCalls.h"

namespace KX2 {

TaskTickUpdate::TaskTickUpdate(GameNode* gameTree, const boost::shared_ptr<AnimTree>& animTree)
    : m_GameTree(gameTree), m_AnimTree(animTree) {}

void TaskTickUpdate::OnUpdate(int elapsedMs) {
    if (m_GameTree && !m_GameTree->IsSuspended()) TickUpdateNode(m_GameTree.get(), elapsedMs);
    if (m_AnimTree) TickAnimations(m_AnimTree, elapsedMs);
}

void TaskTickUpdate::TickUpdateNode(GameNode* curNode, int elapsedMs) {
    KX2_ASSERT(curNode, "");
    if (curNode == nullptr) return;
    KX2_ASSERT(!curNode->IsSuspended(), "");
    KX2_ASSERT(!curNode->IsObsolete(), "");
    if (m_BreakNode.Lock().get() == curNode) m_BreakNode.Reset();
    curNode->TickUpdate(elapsedMs);
    // Each child is held while it runs: a script may unlink or release
    // nodes, and the next sibling is read only after the child's tick.
    SmartPtr<GameNode> child(curNode->GetFirstChild());
    while (child) {
        if (!child->IsSuspended() && !child->IsObsolete()) TickUpdateNode(child.get(), elapsedMs);
        child = child->GetSibling();
    }
}

}  // namespace KX2
