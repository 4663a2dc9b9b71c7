#include "engine/framework/AnimTreeCalls.h"

namespace KX2 {

// No animation tree exists yet, so no modifier can refer to a node and
// there is nothing to advance or purge.

void CancelNodeAnimations(GameNode* node) { static_cast<void>(node); }

void TickAnimations(const boost::shared_ptr<AnimTree>& animTree, int elapsedMs) {
    static_cast<void>(animTree);
    static_cast<void>(elapsedMs);
}

void PurgeAnimations(const boost::shared_ptr<AnimTree>& animTree) { static_cast<void>(animTree); }

}  // namespace KX2
