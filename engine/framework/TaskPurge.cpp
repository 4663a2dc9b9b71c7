/*
 * Purges the game tree and then the animation tree on each update. The elapsed time is unused, and
 * a missing tree is skipped.
 */
#include "engine/framework/TaskPurge.h"

#include "engine/framework/AnimTreeCalls.h"
#include "engine/framework/GameTree.h"

namespace KX2 {

TaskPurge::TaskPurge(GameNode* gameTree, const boost::shared_ptr<AnimTree>& animTree,
                     const boost::shared_ptr<LuaState>& luaState)
    : m_GameTree(gameTree), m_AnimTree(animTree), m_LuaState(luaState) {}

void TaskPurge::OnUpdate(int elapsedMs) {
    static_cast<void>(elapsedMs);
    if (m_GameTree) GameTree::Purge(m_GameTree.get());
    if (m_AnimTree) PurgeAnimations(m_AnimTree);
}

}  // namespace KX2
