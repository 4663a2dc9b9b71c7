#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/core/SmartPtr.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/iTask.h"

namespace KX2 {

class AnimTree;
class LuaState;

// Removes the obsolete nodes and finished animations once per frame, after
// the frame has been drawn.
class TaskPurge : public iTask {
public:
    TaskPurge(GameNode* gameTree, const boost::shared_ptr<AnimTree>& animTree,
              const boost::shared_ptr<LuaState>& luaState);

    void OnUpdate(int elapsedMs) override;

private:
    SmartPtr<GameNode> m_GameTree;
    boost::shared_ptr<AnimTree> m_AnimTree;
    // Kept alive, so that no box outlives the interpreter while nodes remain.
    boost::shared_ptr<LuaState> m_LuaState;
};

}  // namespace KX2
