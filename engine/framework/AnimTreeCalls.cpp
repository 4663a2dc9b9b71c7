/*
 * Forwards the frame framework's animation steps to the application's AnimTree: stopping a node's
 * modifiers, ticking the tree with a new update key, and purging ended modifiers.
 */
#include "engine/framework/AnimTreeCalls.h"

#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"

namespace KX2 {

void CancelNodeAnimations(GameNode* node) {
    if (node == nullptr) return;
    Application* application = Application::Instance();
    if (application == nullptr) return;
    if (boost::shared_ptr<AnimTree> tree = application->GetAnimTree()) tree->OnRemoveObject(node);
}

void TickAnimations(const boost::shared_ptr<AnimTree>& animTree, int elapsedMs) {
    // A tree paused from script skips the whole pass, and its update key does not advance.
    if (animTree->IsPausedByLua()) return;
    const int key = animTree->IncrementUpdateKey();
    animTree->UpdateModifierList(elapsedMs, key);
}

void PurgeAnimations(const boost::shared_ptr<AnimTree>& animTree) { AnimTree::Purge(animTree); }

}  // namespace KX2
