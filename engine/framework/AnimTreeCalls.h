#pragma once

#include <boost/shared_ptr.hpp>

namespace KX2 {

class AnimTree;
class GameNode;

// The frame framework's calls into the application's animation tree, kept in
// one place until the tree exists.

// Every modifier driving the node loses its client and stops. Called by the
// node's destructor and by the script method "cancelAnimations".
void CancelNodeAnimations(GameNode* node);
// The tick task's animation step: a new update key, then the modifier list.
void TickAnimations(const boost::shared_ptr<AnimTree>& animTree, int elapsedMs);
// Drops the finished modifiers.
void PurgeAnimations(const boost::shared_ptr<AnimTree>& animTree);

}  // namespace KX2
